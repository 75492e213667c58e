// SPDX-License-Identifier: MIT
#include "report_check.h"

#include "analysis.h"
#include "analysis_json.h"
#include "fuzz_support.h"
#include "json_check.h"
#include "pages.h"
#include "pdf_report.h"
#include "text_fields.h"
#include "track_builder.h"
#include "walking_time.h"
#include "xml_check.h"

#include <cmath>
#include <limits>

namespace torvel::fuzzing {
namespace {

// The id given to the pages; checkPages looks for it after "id=" in each link.
const std::string kId = "Fz0-9_id";

// An absent figure passes, so optional figures may be missing but never NaN or infinite.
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
    // A slack of one part in a thousand: maxLengthKm 1000 allows up to 1 001 000 m.
    FUZZ_CHECK(a.distanceM <= limits.maxLengthKm * 1000 * 1.001);
    FUZZ_CHECK(std::isfinite(a.index) && a.index >= 0);
    FUZZ_CHECK(!a.category.empty());
    for (const auto &figure : {a.ascentM, a.descentM})
        FUZZ_CHECK(isFinite(figure) && (!figure || *figure >= 0));
    FUZZ_CHECK(isFinite(a.minElevationM) && isFinite(a.maxElevationM));
    // Minimum and maximum elevation are present together, and so are elapsed and moving time.
    FUZZ_CHECK(a.minElevationM.has_value() == a.maxElevationM.has_value());
    FUZZ_CHECK(!a.minElevationM || *a.minElevationM <= *a.maxElevationM);
    FUZZ_CHECK(isFinite(a.elapsedS) && isFinite(a.movingS));
    FUZZ_CHECK(a.elapsedS.has_value() == a.movingS.has_value());
    FUZZ_CHECK(!a.movingS || *a.movingS >= 0);
    double shares = 0;
    for (const GradeBand &band : a.gradeBands) {
        // Each share may pass 100 by 1e-4 of rounding; when there are bands at all, they add up to
        // 100 within 0.001.
        FUZZ_CHECK(std::isfinite(band.sharePct) && band.sharePct >= 0 && band.sharePct <= 100.0001);
        shares += band.sharePct;
    }
    FUZZ_CHECK(a.gradeBands.empty() || std::abs(shares - 100) < 0.001);
    if (a.profile) {
        double before = 0;
        for (const auto &[distance, elevation] : *a.profile) {
            FUZZ_CHECK(std::isfinite(distance) && std::isfinite(elevation));
            // Profile distances do not fall, start at 0 or more, and end within the route's length
            // plus a relative slack of 1e-6 times one more than the distance.
            FUZZ_CHECK(distance >= before && distance <= a.distanceM + 1e-6 * (1 + a.distanceM));
            FUZZ_CHECK(
                !a.minElevationM
                || (elevation >= *a.minElevationM - 1e-9 && elevation <= *a.maxElevationM + 1e-9));
            before = distance;
        }
    }
}

// Within a millimetre, or a part in a million of the route.
bool atMost(double value, double bound)
{
    // For a bound of 1000 m the value may reach 1000 + 0.001 + 0.001 = 1000.002 m.
    return value <= bound + 1e-3 + 1e-6 * std::abs(bound);
}

bool finiteAtLeast(double value, double low)
{
    // NaN and infinities fail, whatever low is.
    return std::isfinite(value) && value >= low;
}

void checkDetails(const Track &track, const Analysis &a)
{
    // Called only for a track with points, which must get details.
    FUZZ_CHECK(a.details.has_value());
    const RouteDetails &d = *a.details;
    FUZZ_CHECK(finiteAtLeast(d.estimatedTimeS, 0));
    // The level must match the one effortLevel gives for this time, from 1 to 5.
    FUZZ_CHECK(d.effortLevel == effortLevel(d.estimatedTimeS));
    FUZZ_CHECK(d.effortLevel >= 1 && d.effortLevel <= 5);

    double before = 0;
    for (const Climb &c : d.climbs) {
        // Climbs come in order of start, end within the route, gain at least 30 m and average at
        // least 3 %.
        FUZZ_CHECK(finiteAtLeast(c.startM, before) && finiteAtLeast(c.lengthM, 0));
        FUZZ_CHECK(atMost(c.startM + c.lengthM, a.distanceM));
        FUZZ_CHECK(finiteAtLeast(c.gainM, 30) && finiteAtLeast(c.meanGrade, 0.03 - 1e-12));
        // The gain is what the bins climb less what they descend: never steeper on average
        // than the steepest bin.
        FUZZ_CHECK(std::isfinite(c.maxGrade) && c.maxGrade >= c.meanGrade - 1e-9);
        before = c.startM;
    }
    before = 0;
    for (const Split &split : d.splits) {
        // Splits are in order and do not overlap: each starts no earlier than the last one ended.
        FUZZ_CHECK(finiteAtLeast(split.startM, before) && finiteAtLeast(split.endM, split.startM)
                   && atMost(split.endM, a.distanceM));
        FUZZ_CHECK(split.gainM.has_value() == split.lossM.has_value());
        FUZZ_CHECK(!split.gainM
                   || (finiteAtLeast(*split.gainM, 0) && finiteAtLeast(*split.lossM, 0)));
        FUZZ_CHECK(finiteAtLeast(split.estimatedS, 0) && isFinite(split.elapsedS)
                   && isFinite(split.elapsedAtEndS));
        before = split.endM;
    }
    for (const RoutePlace &place : d.places)
        FUZZ_CHECK(finiteAtLeast(place.routeM, 0) && atMost(place.routeM, a.distanceM)
                   && finiteAtLeast(place.offRouteM, 0) && place.offRouteM <= 200 + 1e-6
                   && isFinite(place.elevationM));

    const BoundingBox &box = d.bbox;
    auto inBox = [&box](double latitude, double longitude) {
        return latitude >= box.minLatitude && latitude <= box.maxLatitude
            && longitude >= box.minLongitude && longitude <= box.maxLongitude;
    };
    // The box must hold every track point here and every map vertex below.
    for (const TrackSegment &segment : track.segments)
        for (const TrackPoint &p : segment.points)
            FUZZ_CHECK(inBox(p.latitude, p.longitude));
    FUZZ_CHECK(std::isfinite(d.map.meanLatitude) && std::abs(d.map.meanLatitude) <= 90);
    for (const auto &line : d.map.segments) {
        FUZZ_CHECK(!line.empty());
        for (const MapVertex &v : line) {
            FUZZ_CHECK(inBox(v.latitude, v.longitude));
            FUZZ_CHECK(finiteAtLeast(v.routeM, 0) && atMost(v.routeM, a.distanceM));
            // A vertex's band runs from kNoGradeBand up to 8.
            FUZZ_CHECK(v.band >= kNoGradeBand && v.band <= 8);
        }
    }

    const ReverseFigures &r = d.reverse;
    FUZZ_CHECK(finiteAtLeast(r.index, 0) && finiteAtLeast(r.estimatedTimeS, 0));
    FUZZ_CHECK(r.effortLevel == effortLevel(r.estimatedTimeS));
    // The reverse route has an ascent exactly when the forward one does.
    FUZZ_CHECK(r.ascentM.has_value() == a.ascentM.has_value());
    for (const auto &figure : {r.ascentM, r.descentM})
        FUZZ_CHECK(isFinite(figure) && (!figure || *figure >= 0));
    FUZZ_CHECK(!d.paceVsEstimate || finiteAtLeast(*d.paceVsEstimate, 0));
    // A pace against the estimate needs a moving time.
    FUZZ_CHECK(!d.paceVsEstimate || a.movingS);
}

// Every inline SVG picture of a page (the profile chart, the route map).
std::vector<std::string> svgsOf(const std::string &page)
{
    std::vector<std::string> svgs;
    for (auto start = page.find("<svg"); start != std::string::npos;
         start = page.find("<svg", start + 1)) {
        const auto end = page.find("</svg>", start);
        FUZZ_CHECK(end != std::string::npos);
        // Each picture runs from "<svg" through "</svg>" (6 bytes); an opening with no closing tag
        // aborts.
        svgs.push_back(page.substr(start, end + 6 - start));
    }
    return svgs;
}

void checkPages(const Analysis &a)
{
    const std::string answer = answerPage(kId, a);
    FUZZ_CHECK(isValidUtf8(answer));
    for (const std::string anchor :
         {"<a href=\"../analizado_ifr.asp?", "href=\"../analizado_pdf.asp?"}) {
        const auto at = answer.find(anchor);
        FUZZ_CHECK(at != std::string::npos);
        // Right after each link, kId.size() + 5 bytes: "id=" (3), the id, then the two bytes that
        // close the attribute and the tag.
        FUZZ_CHECK(answer.compare(at + anchor.size(), kId.size() + 5, "id=" + kId + "\">") == 0);
    }

    const std::string result = resultPage(kId, a);
    FUZZ_CHECK(isValidUtf8(result));
    const std::vector<std::string> svgs = svgsOf(result);
    // The chart, and the map when it can be drawn, each at the page's three layouts' widths.
    FUZZ_CHECK(svgs.size() == 3 || svgs.size() == 6);
    for (const std::string &svg : svgs)
        FUZZ_CHECK(testing::xmlWellFormedError(svg).empty());

    const std::string json = analysisJson(a);
    FUZZ_CHECK(isValidUtf8(json));
    // The JSON must be valid UTF-8 and exactly one JSON value (isJson).
    FUZZ_CHECK(isJson(json));
}

void checkPdf(const Analysis &a)
{
    const std::string pdf = pdfReport(a);
    FUZZ_CHECK(pdf.compare(0, 5, "%PDF-") == 0);
    // "%%EOF" must start within the last 16 bytes; for shorter output the search starts at 0.
    FUZZ_CHECK(pdf.find("%%EOF", pdf.size() > 16 ? pdf.size() - 16 : 0) != std::string::npos);
    const std::string name = pdfFileName(a);
    // From 5 to 68 bytes, ending in ".pdf", made only of ASCII letters, digits, '.', '_' and '-'.
    FUZZ_CHECK(name.size() > 4 && name.size() <= 68
               && name.compare(name.size() - 4, 4, ".pdf") == 0);
    FUZZ_CHECK(
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
        == std::string::npos);
}

} // namespace

void checkReport(const Track &track, const ReadLimits &limits, bool withPdf)
{
    // One analysis serves every check; the PDF, the slowest, runs only when asked for.
    const Analysis analysis = analyseTrack(track);
    checkAnalysis(track, limits, analysis);
    checkDetails(track, analysis);
    checkPages(analysis);
    if (withPdf)
        checkPdf(analysis);
}

} // namespace torvel::fuzzing
