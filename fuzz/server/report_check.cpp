// SPDX-License-Identifier: MIT
#include "report_check.h"

#include "analysis.h"
#include "analysis_json.h"
#include "fuzz_support.h"
#include "json_check.h"
#include "pages.h"
#include "pdf_report.h"
#include "text_fields.h"
#include "xml_check.h"

#include <cmath>

namespace torvel::fuzzing {
namespace {

const std::string kId = "Fz0-9_id";

bool isFinite(const std::optional<double> &value)
{
    return !value || std::isfinite(*value);
}

void checkAnalysis(const Track &track, const ReadLimits &limits, const Analysis &a)
{
    std::size_t points = 0;
    for (const TrackSegment &segment : track.segments)
        points += segment.points.size();
    FUZZ_CHECK(a.points == points);
    FUZZ_CHECK(a.segments == track.segments.size());
    FUZZ_CHECK(a.name == track.name && a.format == track.format);
    FUZZ_CHECK(std::isfinite(a.distanceM) && a.distanceM >= 0);
    FUZZ_CHECK(a.distanceM <= limits.maxLengthKm * 1000 * 1.001);
    FUZZ_CHECK(std::isfinite(a.index) && a.index >= 0);
    FUZZ_CHECK(!a.category.empty());
    for (const auto &figure : {a.ascentM, a.descentM})
        FUZZ_CHECK(isFinite(figure) && (!figure || *figure >= 0));
    FUZZ_CHECK(isFinite(a.minElevationM) && isFinite(a.maxElevationM));
    FUZZ_CHECK(a.minElevationM.has_value() == a.maxElevationM.has_value());
    FUZZ_CHECK(!a.minElevationM || *a.minElevationM <= *a.maxElevationM);
    FUZZ_CHECK(isFinite(a.elapsedS) && isFinite(a.movingS));
    FUZZ_CHECK(a.elapsedS.has_value() == a.movingS.has_value());
    FUZZ_CHECK(!a.movingS || *a.movingS >= 0);
    double shares = 0;
    for (const GradeBand &band : a.gradeBands) {
        FUZZ_CHECK(std::isfinite(band.sharePct) && band.sharePct >= 0 && band.sharePct <= 100.0001);
        shares += band.sharePct;
    }
    FUZZ_CHECK(a.gradeBands.empty() || std::abs(shares - 100) < 0.001);
    if (a.profile) {
        double before = 0;
        for (const auto &[distance, elevation] : *a.profile) {
            FUZZ_CHECK(std::isfinite(distance) && std::isfinite(elevation));
            FUZZ_CHECK(distance >= before && distance <= a.distanceM + 1e-6 * (1 + a.distanceM));
            FUZZ_CHECK(
                !a.minElevationM
                || (elevation >= *a.minElevationM - 1e-9 && elevation <= *a.maxElevationM + 1e-9));
            before = distance;
        }
    }
}

std::string svgOf(const std::string &page)
{
    const auto start = page.find("<svg");
    const auto end = page.find("</svg>");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    return page.substr(start, end + 6 - start);
}

void checkPages(const Analysis &a)
{
    const std::string answer = answerPage(kId, a);
    FUZZ_CHECK(isValidUtf8(answer));
    for (const std::string anchor :
         {"<a href=\"../analizado_ifr.asp?", "href=\"../analizado_pdf.asp?"}) {
        const auto at = answer.find(anchor);
        FUZZ_CHECK(at != std::string::npos);
        FUZZ_CHECK(answer.compare(at + anchor.size(), kId.size() + 5, "id=" + kId + "\">") == 0);
    }

    const std::string result = resultPage(kId, a);
    FUZZ_CHECK(isValidUtf8(result));
    const std::string svg = svgOf(result);
    FUZZ_CHECK(!svg.empty());
    FUZZ_CHECK(testing::xmlWellFormedError(svg).empty());

    const std::string json = analysisJson(a);
    FUZZ_CHECK(isValidUtf8(json));
    FUZZ_CHECK(isJson(json));
}

void checkPdf(const Analysis &a)
{
    const std::string pdf = pdfReport(a);
    FUZZ_CHECK(pdf.compare(0, 5, "%PDF-") == 0);
    FUZZ_CHECK(pdf.find("%%EOF", pdf.size() > 16 ? pdf.size() - 16 : 0) != std::string::npos);
    const std::string name = pdfFileName(a);
    FUZZ_CHECK(name.size() > 4 && name.size() <= 68
               && name.compare(name.size() - 4, 4, ".pdf") == 0);
    FUZZ_CHECK(
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
        == std::string::npos);
}

} // namespace

void checkReport(const Track &track, const ReadLimits &limits, bool withPdf)
{
    const Analysis analysis = analyseTrack(track);
    checkAnalysis(track, limits, analysis);
    checkPages(analysis);
    if (withPdf)
        checkPdf(analysis);
}

} // namespace torvel::fuzzing
