// SPDX-License-Identifier: MIT
// The one formatted view of an analysis that the page and the PDF report both place.

#include "report_view.h"
#include "routes.h"
#include "sample_analyses.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace torvel {
namespace {

// One row of the duration table: a time in seconds and the exact text roundedDurationText must
// give for it.
struct DurationCase
{
    double seconds;
    const char *text;
};

// Runs AreHoursAndMinutesToFiveMinutes once for each DurationCase in the View instantiation below.
class RoundedDurations : public ::testing::TestWithParam<DurationCase>
{
};

TEST_P(RoundedDurations, AreHoursAndMinutesToFiveMinutes)
{
    // The seconds are streamed on failure so the failing row can be told apart. Times round to the
    // nearest five minutes: 11 991 s is 199.85 min, shown as 3 h 20 min; 3 449 s is 57.48 min,
    // down to 55 min, while 3 450 s is 57.5 min, up to 1 h 00 min; 149 s is under 2.5 min and
    // shows 0 min. Negative and NaN times show a dash.
    EXPECT_EQ(roundedDurationText(GetParam().seconds), GetParam().text) << GetParam().seconds;
}

// The worked examples' times (docs/analysis.md): 9 000, 11 991, 5 682 and 9 568 s.
INSTANTIATE_TEST_SUITE_P(
    View, RoundedDurations,
    ::testing::Values(DurationCase {9000, "2 h 30 min"}, DurationCase {11991, "3 h 20 min"},
                      DurationCase {5682, "1 h 35 min"}, DurationCase {9568, "2 h 40 min"},
                      DurationCase {20100, "5 h 35 min"}, DurationCase {2700, "45 min"},
                      DurationCase {149, "0 min"}, DurationCase {3449, "55 min"},
                      DurationCase {3450, "1 h 00 min"}, DurationCase {3900, "1 h 05 min"},
                      DurationCase {-1, "—"},
                      DurationCase {std::numeric_limits<double>::quiet_NaN(), "—"}));

// One row of the pace table: the ratio of time taken to estimated time, and the sentence it must
// read as.
struct PaceCase
{
    double ratio;
    const char *text;
};

class Paces : public ::testing::TestWithParam<PaceCase>
{
};

TEST_P(Paces, SayFasterOrSlowerThanTheEstimate)
{
    // The percentage is the ratio's distance from 1, rounded to a whole number: 0.88 is 12 %
    // faster, 2.5 is 150 % slower, and 1.004 rounds to 0 %, which reads as equal to the estimate.
    EXPECT_EQ(paceText(GetParam().ratio), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    View, Paces,
    ::testing::Values(PaceCase {0.88, "un 12 % más rápido que el tiempo estimado"},
                      PaceCase {1.05, "un 5 % más lento que el tiempo estimado"},
                      PaceCase {1.004, "igual que el tiempo estimado"},
                      PaceCase {2.5, "un 150 % más lento que el tiempo estimado"}));

TEST(View, NamesEachEffortLevel)
{
    // Each of the five effort levels maps to its band of walking hours; level 1 is open below and
    // level 5 is open above.
    EXPECT_EQ(effortWords(1), "hasta 1 h de marcha");
    EXPECT_EQ(effortWords(2), "de 1 a 3 h de marcha");
    EXPECT_EQ(effortWords(3), "de 3 a 6 h de marcha");
    EXPECT_EQ(effortWords(4), "de 6 a 10 h de marcha");
    EXPECT_EQ(effortWords(5), "más de 10 h de marcha");
}

TEST(View, FormatsTheWalkersFiguresOfARoute)
{
    // mountainRoute carries elevations, times, climbs and places, so every part of the view is
    // filled and each note stays empty.
    const ReportView v = reportView(testing::mountainRoute());
    EXPECT_EQ(v.timeLabel, "Tiempo estimado (DIN 33466)");
    EXPECT_EQ(v.timeValue, "5 h 35 min");
    EXPECT_EQ(v.effort, "Esfuerzo: 3 de 5");
    EXPECT_EQ(v.effortWords, "de 3 a 6 h de marcha");
    EXPECT_EQ(v.pace, "un 12 % más rápido que el tiempo estimado");
    EXPECT_TRUE(v.timeNote.empty());
    // The reverse list has five rows; only rows 0, 1, 3 and 4 are checked here.
    ASSERT_EQ(v.reverse.size(), 5u);
    EXPECT_EQ(v.reverse[0].value, "23.0");
    EXPECT_EQ(v.reverse[1].value, "790 m");
    EXPECT_EQ(v.reverse[3].value, "5 h 10 min");
    EXPECT_EQ(v.reverse[4].value, "3 de 5");
    ASSERT_EQ(v.climbs.size(), 3u);
    EXPECT_EQ(v.climbs[0].startKm, "0.3");
    EXPECT_EQ(v.climbs[0].lengthKm, "3.2");
    EXPECT_EQ(v.climbs[0].gain, "412 m");
    EXPECT_EQ(v.climbs[0].meanGrade, "12.9 %");
    EXPECT_EQ(v.climbs[0].maxGrade, "21.4 %");
    EXPECT_FALSE(v.climbs[0].steepest);
    EXPECT_TRUE(v.climbs[1].steepest) << "the greatest mean grade, 15.1 %";
    EXPECT_EQ(v.splitsTitle, "Parciales por kilómetro");
    // 12.4 km gives twelve whole kilometres plus a 0.4 km stretch at the end, thirteen rows in
    // all.
    ASSERT_EQ(v.splits.size(), 13u);
    EXPECT_EQ(v.splits[0].stretch, "0–1");
    EXPECT_EQ(v.splits[12].stretch, "12–12.4");
    EXPECT_EQ(v.splits[12].elapsed, "18 min 20 s") << "its own time";
    EXPECT_EQ(v.splits[12].total, "3 h 58 min 20 s") << "the running total beside it";
    EXPECT_EQ(v.splits[0].gain, "130 m");
    EXPECT_TRUE(v.splitsHaveElapsed);
    EXPECT_TRUE(v.splitsNote.empty());
    EXPECT_TRUE(v.hasMap);
    // The map caption names the step between kilometre marks, here one kilometre.
    EXPECT_NE(v.mapCaption.find("una marca cada 1 km"), std::string::npos);
    EXPECT_EQ(v.placesTitle, "Puntos de la ruta");
    ASSERT_EQ(v.places.size(), 2u);
    EXPECT_EQ(v.places[0].name, "Font del Bou");
    EXPECT_EQ(v.places[0].km, "3.1");
    EXPECT_EQ(v.places[0].elevation, "1201 m");
    // A place with no name and no elevation still gets a row, with placeholder text in both
    // columns.
    EXPECT_EQ(v.places[1].name, "(sin nombre)");
    EXPECT_EQ(v.places[1].elevation, "—");
    EXPECT_TRUE(v.detailsMissingNote.empty());
}

TEST(View, MarksTheTimeOfARouteWithoutElevationAsALowerBound)
{
    // flatRouteWithoutElevation has no elevations, so every figure that depends on climbing can
    // only be a floor.
    const ReportView v = reportView(testing::flatRouteWithoutElevation());
    // 10 km at 900 s per kilometre is 9 000 s, 2 h 30 min, prefixed as a lower bound.
    EXPECT_EQ(v.timeValue, "al menos 2 h 30 min");
    EXPECT_FALSE(v.timeNote.empty());
    EXPECT_TRUE(v.climbs.empty());
    EXPECT_EQ(v.climbsNote, "Sin altitudes no se pueden buscar las subidas.");
    ASSERT_EQ(v.splits.size(), 10u) << "from the distance alone";
    EXPECT_EQ(v.splits[3].stretch, "3–4");
    EXPECT_EQ(v.splits[3].gain, "—");
    EXPECT_EQ(v.splits[3].loss, "—");
    // Each kilometre is 900 s, 15 min 00 s, also marked as a lower bound.
    EXPECT_EQ(v.splits[3].estimated, "al menos 15 min 00 s");
    EXPECT_FALSE(v.splitsHaveElapsed);
    EXPECT_FALSE(v.splitsNote.empty());
    EXPECT_TRUE(v.pace.empty()) << "no times";
    EXPECT_TRUE(v.hasMap) << "the map needs no elevation";
    EXPECT_EQ(v.reverse[1].value, "sin datos de altitud");
}

TEST(View, GivesNoPaceAgainstALowerBound)
{
    Analysis a = testing::flatRouteWithoutElevation();
    // Even with a stored ratio, the view leaves the pace empty when the estimate it would compare
    // against is a lower bound.
    a.details->paceVsEstimate = 0.9; // as an older analysis may have kept it
    EXPECT_TRUE(reportView(a).pace.empty());
}

TEST(View, MarksTheSteepestClimbOnlyAmongTwoOrMore)
{
    Analysis a = testing::mountainRoute();
    // Cutting the list to one climb leaves nothing to compare it with, so no row is marked
    // steepest.
    a.details->climbs.resize(1);
    const ReportView v = reportView(a);
    ASSERT_EQ(v.climbs.size(), 1u);
    EXPECT_FALSE(v.climbs[0].steepest);
}

TEST(View, NamesTheMarksStepOnlyWhereThereAreMarks)
{
    // 140 m: no kilometre mark on the map, so the caption names none.
    Track track;
    // The 140 m track is too short for a first mark at 1 km; the map is still drawn, but its
    // caption must not mention marks.
    track.segments.push_back(testing::northward(15, 10, [](double) { return 800.0; }));
    const ReportView v = reportView(analyseTrack(track));
    ASSERT_TRUE(v.hasMap);
    EXPECT_EQ(v.mapCaption.find("marca"), std::string::npos) << v.mapCaption;
}

TEST(View, SaysWhyThereIsNoMap)
{
    Track one;
    // A one-point track and a track of 30 points at one spot each produce their own reason for
    // having no map.
    one.segments.push_back(testing::northward(1, 10, [](double) { return 800.0; }));
    EXPECT_EQ(reportView(analyseTrack(one)).mapNote,
              "La ruta tiene un solo punto: no hay mapa que dibujar.");
    Track stay;
    stay.segments.push_back(testing::northward(30, 0, [](double) { return 800.0; }));
    const ReportView v = reportView(analyseTrack(stay));
    EXPECT_FALSE(v.hasMap);
    EXPECT_EQ(v.mapNote,
              "Todos los puntos de la ruta están en el mismo sitio: no hay mapa que dibujar.");
}

TEST(View, SaysWhenAnAnalysisWasKeptWithoutTheWalkersFigures)
{
    Analysis a = testing::mountainRoute();
    // Dropping details stands for an analysis stored without them; the view must still build, with
    // the detailed fields empty and the summary figures intact.
    a.details.reset();
    const ReportView v = reportView(a);
    EXPECT_FALSE(v.detailsMissingNote.empty());
    EXPECT_TRUE(v.timeValue.empty());
    EXPECT_TRUE(v.reverse.empty());
    EXPECT_TRUE(v.climbs.empty());
    EXPECT_TRUE(v.splits.empty());
    EXPECT_FALSE(v.hasMap);
    EXPECT_EQ(v.indexValue, "23.5") << "the figures kept before read as ever";
}

TEST(View, ListsALongRoutesSplitsByLongerStretchesAndItsGreatestClimbs)
{
    Analysis a = testing::mountainRoute();
    RouteDetails &d = *a.details;
    d.splits.clear();
    d.climbs.clear();
    // 1 233 whole kilometres plus a last one of 400 m make 1 233.4 km, each split with 10 m gain
    // and 900 s estimated.
    for (int k = 0; k < 1234; ++k) // 1234 km, the last kilometre short
        d.splits.push_back({1000.0 * k, 1000.0 * k + (k == 1233 ? 400 : 1000), 10.0, 5.0, 900,
                            std::nullopt, std::nullopt});
    // 250 climbs of 1 000 m each, 5 km apart, with gains cycling from 30 to 36 m, so gain alone
    // decides which rows are kept.
    for (int c = 0; c < 250; ++c)
        d.climbs.push_back({5000.0 * c, 1000, 30.0 + c % 7, 0.04, 0.06});
    d.climbs[3].meanGrade = 0.2; // the steepest, though of small gain
    const ReportView v = reportView(a);
    // Kilometre rows would be too many, so splits are merged into 20 km stretches: 61 full ones up
    // to 1 220 km and a last one to 1 233.4, giving 62 rows.
    EXPECT_EQ(v.splitsTitle, "Parciales cada 20 km");
    ASSERT_EQ(v.splits.size(), 62u);
    EXPECT_EQ(v.splits[0].stretch, "0–20");
    // Twenty merged splits add up to 20 × 10 m = 200 m of gain and 20 × 900 s = 18 000 s, shown as
    // 5 h 00 min 00 s.
    EXPECT_EQ(v.splits[0].gain, "200 m");
    EXPECT_EQ(v.splits[0].estimated, "5 h 00 min 00 s");
    EXPECT_EQ(v.splits[61].stretch, "1220–1233.4");
    EXPECT_FALSE(v.splitsHaveElapsed);
    // The gains of 36, 35 and 34 m occur 35, 35 and 36 times, which is 106 climbs, so the 100
    // greatest all gain at least 34 m, and climb 3, with 33 m, is listed only because it is the
    // steepest.
    ASSERT_EQ(v.climbs.size(), kMaxClimbRows);
    EXPECT_EQ(v.climbsNote, "Se listan las 100 mayores de las 250 subidas de la ruta.");
    // Counts the steepest flags across the rows; exactly one row must carry the flag.
    int steepest = 0;
    for (const ClimbRow &row : v.climbs)
        steepest += row.steepest;
    EXPECT_EQ(steepest, 1);
    EXPECT_TRUE(v.climbs[0].steepest) << "kept, and first in route order";
    // Rows are numbered by their position in the list, so the route's fourth climb, listed first,
    // reads as "1".
    EXPECT_EQ(v.climbs[0].number, "1");
}

} // namespace
} // namespace torvel
