// SPDX-License-Identifier: MIT
#include "analysis_json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace torvel {
namespace {

// Each value probes the writer. The name needs a quote, a backslash and a newline escaped. 0.1 +
// 0.2 needs 17 significant digits to read back. 456.0 must lose its ".0", and 1e-300 must keep its
// exponent form.
Analysis fullAnalysis()
{
    Analysis a;
    a.name = "Ruta \"alta\" \\ línea\n";
    a.format = TrackFormat::Plt;
    a.points = 1234;
    a.segments = 2;
    a.distanceM = 12345.678901234567;
    a.ascentM = 0.1 + 0.2;
    a.descentM = 456.0;
    a.minElevationM = -3.5;
    a.maxElevationM = 1e-300;
    a.index = 47.123456789012344;
    a.indexIsLowerBound = false;
    a.category = "Difícil";
    a.elapsedS = 3600;
    a.movingS = 3000.25;
    a.gradeBands = {{GradeBand::Direction::Flat, 0, 2.0, 40},
                    {GradeBand::Direction::Up, 2, std::nullopt, 60}};
    a.profile = std::vector<std::pair<double, double>> {{100, 600.5}, {200, 610.25}};
    a.elevationOrigin = ElevationOrigin::Mixed;
    a.terrainArcSeconds = 1;
    return a;
}

TEST(AnalysisJson, WritesEveryKeyInOrderWithFullPrecision)
{
    // Without details, every route-detail key is still written, in its fixed place, as null.
    EXPECT_EQ(analysisJson(fullAnalysis()),
              "{\"name\":\"Ruta \\\"alta\\\" \\\\ línea\\n\",\"format\":\"plt\",\"points\":1234,"
              "\"segments\":2,\"distance_m\":12345.678901234567,\"ascent_m\":0.30000000000000004,"
              "\"descent_m\":456,\"min_elevation_m\":-3.5,\"max_elevation_m\":1e-300,"
              "\"index\":47.123456789012344,\"index_is_lower_bound\":false,"
              "\"elevation_source\":\"mixed\",\"terrain_arc_seconds\":1,"
              "\"category\":\"Difícil\",\"elapsed_s\":3600,\"moving_s\":3000.25,"
              "\"grade_bands\":[{\"direction\":\"flat\",\"from_pct\":0,\"to_pct\":2,"
              "\"share_pct\":40},{\"direction\":\"up\",\"from_pct\":2,\"to_pct\":null,"
              "\"share_pct\":60}],\"profile\":[[100,600.5],[200,610.25]],"
              "\"estimated_time_s\":null,\"estimated_time_is_lower_bound\":null,"
              "\"effort_level\":null,\"climbs\":null,\"splits\":null,\"bbox\":null,"
              "\"reverse\":null,\"pace_vs_estimate\":null,\"places\":null}");
}

TEST(AnalysisJson, NullsWhatIsMissing)
{
    // A default Analysis: unset optionals and a NaN distance both become null, while the plain
    // index 0 stays a number. The empty grade band list gives [], but the unset profile gives
    // null.
    Analysis a;
    a.indexIsLowerBound = true;
    a.distanceM = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(analysisJson(a),
              "{\"name\":\"\",\"format\":\"gpx\",\"points\":0,\"segments\":0,\"distance_m\":null,"
              "\"ascent_m\":null,\"descent_m\":null,\"min_elevation_m\":null,"
              "\"max_elevation_m\":null,\"index\":0,\"index_is_lower_bound\":true,"
              "\"elevation_source\":\"none\",\"terrain_arc_seconds\":null,"
              "\"category\":\"\",\"elapsed_s\":null,\"moving_s\":null,\"grade_bands\":[],"
              "\"profile\":null,"
              "\"estimated_time_s\":null,\"estimated_time_is_lower_bound\":null,"
              "\"effort_level\":null,\"climbs\":null,\"splits\":null,\"bbox\":null,"
              "\"reverse\":null,\"pace_vs_estimate\":null,\"places\":null}");
}

RouteDetails fullDetails()
{
    RouteDetails d;
    d.estimatedTimeS = 11991.000000000002;
    d.estimatedTimeIsLowerBound = false;
    d.effortLevel = 3;
    d.climbs = {{0, 10000, 498.5, 0.04985, 0.05}, {12000.5, 800, 42.25, 0.0528125, 0.081}};
    Split timed {0, 1000, 48.5, 0.0, 1191, 1234.5, 1300.5};
    d.splits
        = {timed, {1000, 1600.25, std::nullopt, std::nullopt, 540.75, std::nullopt, std::nullopt}};
    d.bbox = {45, 7, 45.089932, 7.000001};
    d.map.meanLatitude = 45.04;
    // The map's segments are filled here, but the expected JSON below has no key for them.
    d.map.segments = {{{45, 7, 0, 2}, {45.089932, 7, 10000, 2}}}; // not written: the page's
    d.reverse = {10.0, 0.0, 498.5, 10794.6, 2};
    d.paceVsEstimate = 0.88;
    d.places = {{"Font \"del\" Bou", 45.01, 7.0005, 1111.5, 38.25, 1201.5},
                {"", 45.08, 7, 9000, 0, std::nullopt}};
    return d;
}

TEST(AnalysisJson, WritesTheRouteDetailsAfterTheIndexFigures)
{
    Analysis a = fullAnalysis();
    a.details = fullDetails();
    const std::string json = analysisJson(a);
    const std::string tail
        = "\"estimated_time_s\":11991.000000000002,\"estimated_time_is_lower_bound\":false,"
          "\"effort_level\":3,\"climbs\":[{\"start_m\":0,\"length_m\":10000,\"gain_m\":498.5,"
          "\"mean_grade\":0.04985,\"max_grade\":0.05},{\"start_m\":12000.5,\"length_m\":800,"
          "\"gain_m\":42.25,\"mean_grade\":0.0528125,\"max_grade\":0.081}],"
          "\"splits\":[{\"start_m\":0,\"end_m\":1000,\"gain_m\":48.5,\"loss_m\":0,"
          "\"estimated_s\":1191,\"elapsed_s\":1234.5,\"elapsed_at_end_s\":1300.5},"
          "{\"start_m\":1000,\"end_m\":1600.25,\"gain_m\":null,\"loss_m\":null,"
          "\"estimated_s\":540.75,\"elapsed_s\":null,\"elapsed_at_end_s\":null}],"
          "\"bbox\":[45,7,45.089932,7.000001],"
          "\"reverse\":{\"index\":10,\"ascent_m\":0,\"descent_m\":498.5,"
          "\"estimated_time_s\":10794.6,\"effort_level\":2},\"pace_vs_estimate\":0.88,"
          "\"places\":[{\"name\":\"Font \\\"del\\\" Bou\",\"lat\":45.01,\"lon\":7.0005,"
          "\"route_m\":1111.5,\"off_route_m\":38.25,\"elevation_m\":1201.5},"
          "{\"name\":\"\",\"lat\":45.08,\"lon\":7,\"route_m\":9000,\"off_route_m\":0,"
          "\"elevation_m\":null}]}";
    // Without this guard, json.size() - tail.size() would wrap around and substr would throw
    // std::out_of_range instead of failing the test.
    ASSERT_GE(json.size(), tail.size());
    EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
    // Both sides are cut at the position found in json. This checks that adding details leaves
    // every earlier key and value unchanged.
    EXPECT_EQ(json.substr(0, json.find(",\"estimated_time_s\"")),
              analysisJson(fullAnalysis()).substr(0, json.find(",\"estimated_time_s\"")))
        << "the keys before keep their names and values";
}

TEST(AnalysisJson, GivesEmptyListsForARouteWithoutElevationAndNullsWithoutTimes)
{
    // A default RouteDetails has empty climb, split and place lists, which are written as [],
    // while its unset optionals are written as null.
    Analysis a;
    a.details = RouteDetails();
    a.details->estimatedTimeS = 9000;
    a.details->estimatedTimeIsLowerBound = true;
    a.details->effortLevel = 2;
    a.details->reverse.estimatedTimeS = 9000;
    a.details->reverse.index = 10;
    a.details->reverse.effortLevel = 2;
    const std::string json = analysisJson(a);
    for (const char *part :
         {"\"estimated_time_is_lower_bound\":true", "\"climbs\":[]", "\"splits\":[]",
          "\"ascent_m\":null,\"descent_m\":null,\"estimated_time_s\":9000",
          "\"pace_vs_estimate\":null,\"places\":[]}"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\nin " << json;
}

// strtod must give back the very same double, compared exactly. The values include the smallest
// subnormal, 5e-324, and the largest finite double.
class NumbersRoundTrip : public testing::TestWithParam<double>
{
};

TEST_P(NumbersRoundTrip, ReadsBackBitForBit)
{
    const std::string text = jsonNumber(GetParam());
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), GetParam()) << text;
}

INSTANTIATE_TEST_SUITE_P(Doubles, NumbersRoundTrip,
                         testing::Values(0.1, 1.0 / 3, 123456789.123456789, -2.5e-8, 5e-324,
                                         1.7976931348623157e308, 8848.86));

// One input text and the complete JSON literal expected for it, quotes included.
struct StringCase
{
    std::string in;
    std::string out;
};

class Strings : public testing::TestWithParam<StringCase>
{
};

TEST_P(Strings, AreAlwaysValidJson)
{
    EXPECT_EQ(jsonString(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Strings,
    testing::Values(StringCase {"plain", "\"plain\""}, StringCase {"a\"b\\c", "\"a\\\"b\\\\c\""},
                    StringCase {std::string("\x01\t\x7f", 3), "\"\\u0001\\t\\u007f\""},
                    StringCase {"Peña ☃ 😀", "\"Peña ☃ 😀\""},
                    StringCase {"\xf1o", "\"\xef\xbf\xbdo\""}, // Windows-1252 ñ
                    StringCase {"\xc3", "\"\xef\xbf\xbd\""}, // cut sequence
                    StringCase {"\xed\xa0\x80",
                                "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""}, // surrogate
                    StringCase {"</script>", "\"</script>\""}));

} // namespace
} // namespace torvel
