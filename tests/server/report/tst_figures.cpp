// SPDX-License-Identifier: MIT
// How figures are written on the pages and in the report.

#include "figures.h"
#include "html_escape.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace torvel {
namespace {

// A value, a number of decimals, and the exact text fixed must produce.
struct FixedCase
{
    double value;
    int decimals;
    const char *text;
};

class Fixed : public ::testing::TestWithParam<FixedCase>
{
};

TEST_P(Fixed, UsesADecimalPointAndRounds)
{
    EXPECT_EQ(fixed(GetParam().value, GetParam().decimals), GetParam().text);
}

// 14.65001 avoids a tie that binary doubles cannot hold exactly. -0.04 must round to "0.0" with no
// minus sign, and NaN and infinity give a dash.
INSTANTIATE_TEST_SUITE_P(
    Values, Fixed,
    ::testing::Values(FixedCase {14.649, 1, "14.6"}, FixedCase {14.65001, 1, "14.7"},
                      FixedCase {10, 1, "10.0"}, FixedCase {0, 1, "0.0"},
                      FixedCase {-0.04, 1, "0.0"}, FixedCase {-3.26, 1, "-3.3"},
                      FixedCase {1187.6, 0, "1188"}, FixedCase {12.4, 2, "12.40"},
                      FixedCase {std::numeric_limits<double>::quiet_NaN(), 1, "—"},
                      FixedCase {std::numeric_limits<double>::infinity(), 1, "—"}));

TEST(Fixed, IgnoresTheCLocale)
{
    // A locale with a decimal comma, where the system has one; the figures must not follow it.
    if (!std::setlocale(LC_NUMERIC, "es_ES.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(fixed(14.649, 1), "14.6");
    // Restores the C locale for the tests that run afterwards; an EXPECT failure does not return
    // early, so this line still runs.
    std::setlocale(LC_NUMERIC, "C");
}

struct DurationCase
{
    double seconds;
    const char *text;
};

class Durations : public ::testing::TestWithParam<DurationCase>
{
};

TEST_P(Durations, AreHoursMinutesAndSeconds)
{
    EXPECT_EQ(durationText(GetParam().seconds), GetParam().text);
}

// Seconds are rounded before being split, so 59.6 becomes 1 min 00 s. Hours run past 24, e.g.
// 90000 s is 25 h. Below one hour no hour part is written, and negative or huge values give a
// dash.
INSTANTIATE_TEST_SUITE_P(Values, Durations,
                         ::testing::Values(DurationCase {0, "0 min 00 s"},
                                           DurationCase {59.6, "1 min 00 s"},
                                           DurationCase {7509, "2 h 05 min 09 s"},
                                           DurationCase {90000, "25 h 00 min 00 s"},
                                           DurationCase {-1, "—"}, DurationCase {1e300, "—"}));

struct BandCase
{
    GradeBand band;
    const char *label;
};

class BandLabels : public ::testing::TestWithParam<BandCase>
{
};

TEST_P(BandLabels, NameDirectionAndEdges)
{
    EXPECT_EQ(gradeBandLabel(GetParam().band), GetParam().label);
}

using D = GradeBand::Direction;
// A flat band is named by its upper edge alone, and a missing upper edge reads "o más". Fractional
// edges keep their decimals, as in 2.5.
INSTANTIATE_TEST_SUITE_P(
    Bands, BandLabels,
    ::testing::Values(BandCase {{D::Flat, 0, 2.0, 40}, "Llano (menos del 2 %)"},
                      BandCase {{D::Up, 2, 5.0, 10}, "Subida del 2 al 5 %"},
                      BandCase {{D::Down, 10, 20.0, 10}, "Bajada del 10 al 20 %"},
                      BandCase {{D::Up, 20, std::nullopt, 1}, "Subida del 20 % o más"},
                      BandCase {{D::Down, 2.5, 7.5, 1}, "Bajada del 2.5 al 7.5 %"}));

struct OneTwoFiveCase
{
    double value;
    double atLeast;
    double atMost;
};

class OneTwoFive : public ::testing::TestWithParam<OneTwoFiveCase>
{
};

// For 4999 the smallest 1-2-5 value at or above it is 5000, and the largest at or below it is
// 2000. The results are compared exactly, so they must be exact powers of ten times 1, 2 or 5.
TEST_P(OneTwoFive, RoundsToOneTwoOrFiveTimesAPowerOfTen)
{
    EXPECT_EQ(oneTwoFiveAtLeast(GetParam().value), GetParam().atLeast) << GetParam().value;
    EXPECT_EQ(oneTwoFiveAtMost(GetParam().value), GetParam().atMost) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, OneTwoFive,
    ::testing::Values(OneTwoFiveCase {1000, 1000, 1000}, OneTwoFiveCase {1000.5, 2000, 1000},
                      OneTwoFiveCase {2000, 2000, 2000}, OneTwoFiveCase {4999, 5000, 2000},
                      OneTwoFiveCase {5001, 10000, 5000}, OneTwoFiveCase {0.03, 0.05, 0.02},
                      OneTwoFiveCase {769230.7, 1e6, 500000}));

TEST(HtmlEscape, ReplacesTheFiveSpecialCharactersAndKeepsTheRest)
{
    EXPECT_EQ(htmlEscape("<a href=\"x\">Tom & 'Jerry'</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
    EXPECT_EQ(htmlEscape("Peñalara, 2428 m"), "Peñalara, 2428 m");
    // A NUL byte is replaced by the same three bytes that an invalid byte gives below.
    EXPECT_EQ(htmlEscape(std::string("a\0b", 3)),
              "a\xef\xbf\xbd"
              "b")
        << "as HTML parsers read a NUL";
    EXPECT_EQ(htmlEscape(""), "");
    // A stray byte in the middle and a multibyte sequence cut off at the end each become those
    // three bytes, while the "<" between them is still escaped.
    EXPECT_EQ(htmlEscape("a\xff<b\xc3"), "a\xef\xbf\xbd&lt;b\xef\xbf\xbd");
}

TEST(ReportFigures, SayWhereTheHeightsCameFrom)
{
    Analysis a;
    // The arc seconds choose the resolution named in the text, 3 for 90 m and 1 for 30 m. They are
    // 0 where the text names no terrain model.
    const std::pair<ElevationOrigin, int> origins[] = {{ElevationOrigin::Track, 0},
                                                       {ElevationOrigin::TerrainModel, 3},
                                                       {ElevationOrigin::Mixed, 1},
                                                       {ElevationOrigin::None, 0}};
    const char *const texts[]
        = {"Altitud del track", "Altitud del modelo del terreno (SRTM, 90 m)",
           "Altitud del track y del modelo del terreno (SRTM, 30 m)", "Sin datos de altitud"};
    for (std::size_t i = 0; i < std::size(origins); ++i) {
        // std::tie assigns both fields of the analysis from each pair.
        std::tie(a.elevationOrigin, a.terrainArcSeconds) = origins[i];
        EXPECT_EQ(elevationOriginText(a), texts[i]);
    }
}

TEST(ReportFigures, ListTimesOnlyWhenTheTrackHasThem)
{
    Analysis a;
    a.distanceM = 5000;
    auto labels = [](const Analysis &analysis) {
        std::string all;
        for (const Figure &f : reportFigures(analysis))
            all += f.label + "=" + f.value + ";";
        return all;
    };
    // A default analysis has only its 5000 m distance, written as 5.00 km. Every elevation figure
    // reads "sin datos de altitud", and no time label appears at all.
    EXPECT_EQ(labels(a),
              "Distancia=5.00 km;Desnivel de subida=sin datos de altitud;"
              "Desnivel de bajada=sin datos de altitud;Punto más bajo=sin datos de "
              "altitud;Punto más alto=sin datos de altitud;Puntos=0;Segmentos=0;");
    a.elapsedS = 3600;
    a.movingS = 1800;
    // Once set, 3600 s and 1800 s appear as the two time figures, in that order.
    EXPECT_NE(labels(a).find("Tiempo total=1 h 00 min 00 s;Tiempo en movimiento=30 min 00 s;"),
              std::string::npos);
}

TEST(CategoryExplanation, NamesEveryCategoryTheLengthClassesAndTheEffortsCap)
{
    std::string text = categoryExplanation();
    // Each word must appear somewhere in the explanation; the order is not checked.
    for (const char *word : {"Fácil", "Moderada", "Difícil", "Muy difícil", "Extrema", "15 km",
                             "nivel de esfuerzo menos uno"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

} // namespace
} // namespace torvel

namespace torvel {
namespace {

// The pages name every format the service reads; a gzip upload is named by what it held.
TEST(FormatLabels, NameEveryFormat)
{
    // Nine formats, each with the exact label the pages show.
    const std::pair<TrackFormat, const char *> labels[]
        = {{TrackFormat::Gpx, "GPX"},
           {TrackFormat::Tcx, "TCX (Garmin Training Center)"},
           {TrackFormat::Crs, "CRS (Garmin Training Center)"},
           {TrackFormat::Plt, "PLT (OziExplorer)"},
           {TrackFormat::Trk, "TRK (CompeGPS)"},
           {TrackFormat::Fit, "FIT (Garmin)"},
           {TrackFormat::Kml, "KML"},
           {TrackFormat::Kmz, "KMZ"},
           {TrackFormat::GeoJson, "GeoJSON"}};
    for (const auto &[format, label] : labels)
        EXPECT_EQ(formatLabel(format), label);
}

} // namespace
} // namespace torvel
