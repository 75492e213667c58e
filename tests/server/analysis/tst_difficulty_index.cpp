// SPDX-License-Identifier: MIT
// The Torvel index (docs/index.md): the worked examples, each pass on its own, and the
// properties every route keeps.

#include "difficulty_index.h"
#include "routes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace torvel;
using torvel::testing::hillyRoute;
using torvel::testing::northward;
using torvel::testing::steadyRoute;

namespace {

struct WorkedExample
{
    const char *label;
    double lengthM;
    double grade;
    bool withElevation;
    bool filters;
    double index;
    std::optional<double> ascentM;
};

std::ostream &operator<<(std::ostream &out, const WorkedExample &e)
{
    return out << e.label << (e.filters ? " with filters" : " without filters");
}

const WorkedExample kExamples[] = {
    {"flat 10 km", 10000, 0.0, true, true, 10.000, 0.0},
    {"flat 10 km", 10000, 0.0, true, false, 10.000, 0.0},
    {"10 km at 5 %", 10000, 0.05, true, true, 14.610, 498.5},
    {"10 km at 5 %", 10000, 0.05, true, false, 14.625, 500.0},
    {"2 km at 20 %", 2000, 0.20, true, true, 7.174, 398.5},
    {"2 km at 20 %", 2000, 0.20, true, false, 7.200, 400.0},
    {"10 km without elevation", 10000, 0.0, false, true, 10.000, std::nullopt},
    {"10 km without elevation", 10000, 0.0, false, false, 10.000, std::nullopt},
};

class WorkedExamples : public ::testing::TestWithParam<WorkedExample>
{
};

// Each example rates a steady route and checks the index to a metre of effort (0.001 km), the
// distance exactly, and the ascent to 0.1 m. A steady climb must give zero descent. lowerBound is
// set exactly when the points carry no elevation.
TEST_P(WorkedExamples, giveTheFlatKilometresTheyCostAndTheMetresTheyClimb)
{
    const WorkedExample &e = GetParam();
    IndexOptions options;
    options.filters = e.filters;
    IndexRating r = rateTrack(steadyRoute(e.lengthM, e.grade, e.withElevation), options);
    EXPECT_NEAR(r.index, e.index, 0.001);
    EXPECT_NEAR(r.distanceM, e.lengthM, 1e-6);
    ASSERT_EQ(r.ascentM.has_value(), e.ascentM.has_value());
    if (e.ascentM) {
        EXPECT_NEAR(*r.ascentM, *e.ascentM, 0.1);
        EXPECT_NEAR(*r.descentM, 0.0, 1e-9);
    }
    EXPECT_EQ(r.lowerBound, !e.withElevation);
}

INSTANTIATE_TEST_SUITE_P(Index, WorkedExamples, ::testing::ValuesIn(kExamples));

struct PresenceCase
{
    std::vector<std::optional<double>> elevations;
    bool present;
};

class ElevationPresence : public ::testing::TestWithParam<PresenceCase>
{
};

// Each case builds a segment from elevations alone, with all other point fields left at their
// defaults. Two values among four points is enough ({5, -, -, 6}), one among four is not. Zeros
// alone do not count, but a single non-zero value among them does ({0, 0, 0.5}).
TEST_P(ElevationPresence, needsTwoElevationsOnAtLeastHalfThePointsNotAllZero)
{
    TrackSegment segment;
    for (const auto &e : GetParam().elevations) {
        TrackPoint p;
        p.elevation = e;
        segment.points.push_back(p);
    }
    EXPECT_EQ(hasElevation(segment), GetParam().present);
}

INSTANTIATE_TEST_SUITE_P(
    Index, ElevationPresence,
    ::testing::Values(PresenceCase {{}, false}, PresenceCase {{5.0}, false},
                      PresenceCase {{5.0, std::nullopt, std::nullopt, std::nullopt}, false},
                      PresenceCase {{5.0, std::nullopt, std::nullopt, 6.0}, true},
                      PresenceCase {{0.0, 0.0, 0.0}, false}, PresenceCase {{0.0, 0.0, 0.5}, true},
                      PresenceCase {{5.0, std::nullopt, 6.0}, true}));

// Leading and trailing gaps take the nearest known value (100 and 130). Inner gaps are
// interpolated by distance between 100 at 10 m and 130 at 70 m. At 20 m that gives 100 + 30 ×
// 10/60 = 105, and at 40 m it gives 115.
TEST(IndexSteps, gapsAreInterpolatedAlongDistanceAndEndsHeld)
{
    TrackSegment segment;
    std::vector<std::optional<double>> e
        = {std::nullopt, 100.0, std::nullopt, std::nullopt, 130.0, std::nullopt};
    for (const auto &v : e) {
        TrackPoint p;
        p.elevation = v;
        segment.points.push_back(p);
    }
    std::vector<double> d = {0, 10, 20, 40, 70, 80};
    EXPECT_EQ(filledElevations(segment, d), (std::vector<double> {100, 100, 105, 115, 130, 130}));
}

// Samples fall on every multiple of 10 m, and the last point is added when it lies off that grid
// (45). An end already on the grid (20) is not repeated. Elevations are interpolated linearly
// between points: 1 and 3 give 2 at 10 m.
TEST(IndexSteps, resamplesEveryTenMetresPlusTheEnd)
{
    Samples s = resample({0, 25, 45}, {0, 25, 45});
    EXPECT_EQ(s.distanceM, (std::vector<double> {0, 10, 20, 30, 40, 45}));
    EXPECT_EQ(s.elevationM, (std::vector<double> {0, 10, 20, 30, 40, 45}));
    Samples exact = resample({0, 20}, {1, 3});
    EXPECT_EQ(exact.distanceM, (std::vector<double> {0, 10, 20}));
    EXPECT_EQ(exact.elevationM, (std::vector<double> {1, 2, 3}));
}

struct FilterCase
{
    const char *label;
    std::vector<double> in;
    std::vector<double> out;
};

std::ostream &operator<<(std::ostream &out, const FilterCase &c)
{
    return out << c.label;
}

class SpikeFilter : public ::testing::TestWithParam<FilterCase>
{
};

// Each case compares the whole output vector with its expected value, so any sample that changes
// when it should not fails the case.
TEST_P(SpikeFilter, replacesOnlySpikes)
{
    EXPECT_EQ(spikeFiltered(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Index, SpikeFilter,
    ::testing::Values(
        FilterCase {
            "one spike", {100, 100, 100, 150, 100, 100, 100}, {100, 100, 100, 100, 100, 100, 100}},
        FilterCase {
            "one dip", {100, 100, 100, 50, 100, 100, 100}, {100, 100, 100, 100, 100, 100, 100}},
        FilterCase {"10 m is no spike", {100, 100, 110, 100, 100}, {100, 100, 110, 100, 100}},
        FilterCase {
            "as far below as above is no spike", {0, 0, 50, 100, 100}, {0, 0, 50, 100, 100}},
        // The fifth sample's window holds the fourth as it came (100), not as replaced (50).
        FilterCase {"windows of the samples as they came",
                    {0, 0, 0, 100, 50, 100, 100},
                    {0, 0, 0, 50, 100, 100, 100}},
        FilterCase {"ends stay", {150, 100, 100, 100, 50}, {150, 100, 100, 100, 50}},
        // At the second sample the window is three wide: median of 150, 100, 100.
        FilterCase {"shrunk window", {100, 150, 100, 100, 100}, {100, 100, 100, 100, 100}},
        FilterCase {
            "steps are kept", {100, 100, 100, 130, 130, 130}, {100, 100, 100, 130, 130, 130}},
        FilterCase {"two samples", {1, 100}, {1, 100}}));

// The window is nine samples wide in the middle (index 4 averages 0..8). Near the ends it narrows
// evenly on both sides (index 1 averages 0..2), so the spike at 5 stays out of f[1] and f[9]. f[5]
// averages 1..9 and gives 90/9 = 10. A straight line passes through unchanged because each window
// is centred.
TEST(IndexSteps, smoothingShrinksSymmetricallyAtTheEnds)
{
    std::vector<double> z = {0, 0, 0, 0, 0, 90, 0, 0, 0, 0, 0};
    std::vector<double> f = smoothed(z);
    EXPECT_DOUBLE_EQ(f[0], 0);
    EXPECT_DOUBLE_EQ(f[1], 0); // window 0..2
    EXPECT_DOUBLE_EQ(f[4], 90.0 / 9); // window 0..8
    EXPECT_DOUBLE_EQ(f[5], 10);
    EXPECT_DOUBLE_EQ(f[9], 0); // window 8..10
    EXPECT_DOUBLE_EQ(f[10], 0);
    std::vector<double> line = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(smoothed(line), line);
}

TEST(IndexSteps, deadBandSwallowsWigglesUnderThreeMetres)
{
    EXPECT_EQ(deadBanded({100, 102.5, 100, 102.5, 100}),
              (std::vector<double> {100, 101, 101, 101, 101}));
    EXPECT_EQ(deadBanded({100, 110, 100}), (std::vector<double> {100, 108.5, 101.5}));
}

struct CostCase
{
    double lengthM;
    double dh;
    double cost;
};

class BinCost : public ::testing::TestWithParam<CostCase>
{
};

// For 100 m bins, a climb of 5 m costs 146.25 and 20 m costs 360. Descents of up to 10 m add
// nothing, while 20, 30 and 50 m add 20, 60 and 100. A zero-length bin costs nothing even with a
// climb.
TEST_P(BinCost, isTheLengthPlusWhatTheClimbOrASteepDescentAdds)
{
    EXPECT_NEAR(binCostM(GetParam().lengthM, GetParam().dh), GetParam().cost, 1e-9);
}

// In the worked examples, 100 bins of 146.25 m give the 14.625 of 10 km at 5 %. Likewise, 20 bins
// of 360 m give the 7.200 of 2 km at 20 %.
INSTANTIATE_TEST_SUITE_P(Index, BinCost,
                         ::testing::Values(CostCase {100, 0, 100}, CostCase {100, 5, 146.25},
                                           CostCase {100, 20, 360}, CostCase {100, 30, 540},
                                           CostCase {50, 15, 270}, CostCase {100, -10, 100},
                                           CostCase {100, -20, 120}, CostCase {100, -30, 160},
                                           CostCase {100, -50, 200}, CostCase {0, 3, 0}));

// The samples rise 1 m every 10 m up to 250 m, then reach 30 m at 255 m. The third bin therefore
// spans 200..255, rising from 20 to 30 m.
TEST(IndexSteps, binsOfHundredMetresTheLastShorter)
{
    Samples s;
    for (int i = 0; i <= 25; ++i) {
        s.distanceM.push_back(i * 10.0);
        s.elevationM.push_back(i * 1.0);
    }
    s.distanceM.push_back(255);
    s.elevationM.push_back(30);
    std::vector<ElevationBin> bins = elevationBins(s);
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_DOUBLE_EQ(bins[0].lengthM, 100);
    EXPECT_DOUBLE_EQ(bins[0].climbM(), 10);
    EXPECT_DOUBLE_EQ(bins[2].startM, 200);
    EXPECT_DOUBLE_EQ(bins[2].lengthM, 55);
    EXPECT_DOUBLE_EQ(bins[2].endElevationM, 30);
    EXPECT_DOUBLE_EQ(bins[2].climbM(), 10);
}

// The flat cost of a route is its distance in kilometres, and no climb or descent may bring the
// index below it. The 1e-12 allows for rounding only.
TEST(IndexProperties, neverBelowTheDistance)
{
    for (double scale : {0.0, 0.3, 1.0, 3.0}) {
        IndexRating r = rateTrack(hillyRoute(scale));
        EXPECT_GE(r.index, r.distanceM / 1000 - 1e-12) << scale;
    }
    for (double grade : {-0.4, -0.15, -0.05, 0.05, 0.3}) {
        IndexRating r = rateTrack(steadyRoute(3000, grade));
        EXPECT_GE(r.index, r.distanceM / 1000 - 1e-12) << grade;
    }
}

// Each scale's index must be at least the previous one, starting from zero.
TEST(IndexProperties, raisingClimbsNeverLowersIt)
{
    double previous = 0;
    for (double scale : {0.0, 0.5, 1.0, 1.5, 2.5, 4.0}) {
        double index = rateTrack(hillyRoute(scale)).index;
        EXPECT_GE(index, previous) << scale;
        previous = index;
    }
}

TEST(IndexProperties, lengtheningNeverLowersIt)
{
    double previous = 0;
    for (double length : {500.0, 1000.0, 2500.0, 4000.0, 6000.0}) {
        double index = rateTrack(hillyRoute(1.0, length)).index;
        EXPECT_GE(index, previous) << length;
        previous = index;
    }
}

// The steep route has 401 points 10 m apart, making 4000 m. Its elevation rises 0.2 m per metre
// for the first 1000 m and then holds, giving the same 200 m of ascent as 4 km at 5 %.
TEST(IndexProperties, steeperAtEqualDistanceAndAscentScoresHigher)
{
    // 4 km and 200 m of ascent each: spread evenly at 5 %, or all of it in the first
    // kilometre at 20 % and then flat.
    Track gentle = steadyRoute(4000, 0.05);
    Track steep;
    steep.segments.push_back(northward(401, 10.0, [](double s) -> std::optional<double> {
        return 200.0 + 0.20 * std::min(s, 1000.0);
    }));
    IndexRating a = rateTrack(gentle), b = rateTrack(steep);
    EXPECT_NEAR(*a.ascentM, *b.ascentM, 0.5);
    EXPECT_NEAR(a.distanceM, b.distanceM, 1e-6);
    EXPECT_GT(b.index, a.index);
}

TEST(IndexProperties, timesChangeNothing)
{
    IndexRating timed = rateTrack(hillyRoute(1.0, 6000, true));
    IndexRating untimed = rateTrack(hillyRoute(1.0, 6000, false));
    // The comparison is exact, not approximate.
    EXPECT_EQ(timed.index, untimed.index);
    EXPECT_EQ(timed.ascentM, untimed.ascentM);
    EXPECT_EQ(timed.descentM, untimed.descentM);
}

// The second segment is 1 km of flat without elevation, moved one degree of latitude away so the
// jump between segments would add many kilometres if counted. It adds exactly 1.0 to the index,
// its flat cost. It also makes the rating a lower bound while the ascent is still reported.
TEST(IndexProperties, segmentGapsDoNotCountAndPartialElevationIsALowerBound)
{
    Track track = steadyRoute(1000, 0.05);
    Track second = steadyRoute(1000, 0.0, false);
    // Far away: the gap must not count.
    second.segments[0] = torvel::testing::withEachPoint(second.segments[0],
                                                        [](TrackPoint &p) { p.latitude += 1.0; });
    track.segments.push_back(second.segments[0]);
    IndexRating r = rateTrack(track);
    EXPECT_NEAR(r.distanceM, 2000, 1e-6);
    EXPECT_TRUE(r.lowerBound);
    ASSERT_TRUE(r.ascentM);
    EXPECT_NEAR(r.index, rateTrack(steadyRoute(1000, 0.05)).index + 1.0, 1e-9);
}

} // namespace
