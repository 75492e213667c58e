// SPDX-License-Identifier: MIT
// Tracks that claim impossible elevations (±1e308) once made the index NaN, shown as
// 0.0 "Muy difícil" for an 11 km walk. Read, rated and shown, every figure is a number.

#include "analysis.h"
#include "analysis_json.h"
#include "pages.h"
#include "pdf_report.h"
#include "read_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace torvel {
namespace {

// 11 km due north, a point every 10 m; every `every`-th elevation is ±1e308, the others a
// gentle climb.
std::string hostileGpx(int every)
{
    std::string gpx = "<gpx><trk><name>Once kilómetros</name><trkseg>\n";
    for (int i = 0; i <= 1100; ++i) {
        char point[160];
        const double lat = 45.0 + i * 10 / 6371008.8 * 180 / 3.14159265358979;
        if (i % every == 0)
            std::snprintf(point, sizeof point,
                          "<trkpt lat=\"%.9f\" lon=\"7\"><ele>%s</ele></trkpt>\n", lat,
                          i % 2 ? "-1e308" : "1e308");
        else
            std::snprintf(point, sizeof point,
                          "<trkpt lat=\"%.9f\" lon=\"7\"><ele>%.1f</ele></trkpt>\n", lat,
                          500 + i * 0.2);
        gpx += point;
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

Analysis analyseText(const std::string &text)
{
    const std::string path
        = ::testing::TempDir() + "torvel_hostile_" + std::to_string(::getpid()) + ".gpx";
    std::ofstream(path, std::ios::binary) << text;
    const ReadResult read = readTrack(path, "once.gpx");
    std::remove(path.c_str());
    EXPECT_TRUE(read.track) << read.error.message;
    return read.track ? analyseTrack(*read.track) : Analysis();
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

void expectOnlyNumbers(const Analysis &a)
{
    const std::string json = analysisJson(a);
    for (const char *key : {"\"index\":null", "\"distance_m\":null", "\"estimated_time_s\":null",
                            "\"share_pct\":null", "nan", "inf"})
        EXPECT_FALSE(contains(json, key)) << key << " in " << json.substr(0, 400);
    // A figure that is not a number would be written "—", "nan" or "inf".
    std::string page = resultPage("0123456789abcdef0123456789abcdef", a);
    // Save the splits' gains and losses, which a stretch without elevation does not know.
    if (const auto splits = page.find("<section class=\"parciales\">"); splits != std::string::npos)
        page.erase(splits, page.find("</section>", splits) - splits);
    EXPECT_FALSE(contains(page, "—"));
    EXPECT_FALSE(std::regex_search(page, std::regex("\\b-?(nan|inf)\\b", std::regex::icase)));
    EXPECT_FALSE(contains(page, "<strong>Muy difícil</strong>"));
    EXPECT_EQ(pdfReport(a).substr(0, 5), "%PDF-");
}

TEST(HostileElevations, OnEveryPointLeaveATrackWithoutElevation)
{
    const Analysis a = analyseText(hostileGpx(1));
    EXPECT_NEAR(a.index, 11.0, 1e-6);
    EXPECT_TRUE(a.indexIsLowerBound);
    EXPECT_EQ(a.category, "Fácil");
    ASSERT_TRUE(a.details);
    EXPECT_NEAR(a.details->estimatedTimeS, 9900, 1e-6);
    expectOnlyNumbers(a);
    const std::string page = resultPage("0123456789abcdef0123456789abcdef", a);
    EXPECT_TRUE(contains(page, "<p class=\"valor\">11.0</p>"));
    EXPECT_TRUE(contains(page, "al menos 2 h 45 min"));
}

TEST(HostileElevations, OnSomePointsAreFilledFromTheirNeighbours)
{
    const Analysis a = analyseText(hostileGpx(5));
    EXPECT_FALSE(a.indexIsLowerBound);
    ASSERT_TRUE(a.ascentM);
    EXPECT_NEAR(*a.ascentM, 218.5, 0.5) << "220 m of climbing, less the dead band";
    ASSERT_TRUE(a.maxElevationM);
    EXPECT_LT(*a.maxElevationM, 721);
    expectOnlyNumbers(a);
}

} // namespace
} // namespace torvel
