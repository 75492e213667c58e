// SPDX-License-Identifier: MIT
// What analyseTrack tells a walker beyond the index: the estimated time, the effort level,
// the climbs, the splits, the route the other way round and the pace. The worked examples
// of docs/analysis.md to the second and the decimetre, then the properties every route keeps.

#include "analysis.h"
#include "climbs.h"
#include "difficulty_index.h"
#include "routes.h"
#include "walking_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace torvel;
using torvel::testing::northward;
using torvel::testing::steadyRoute;
using torvel::testing::withEachPoint;

namespace {

// 3 km up at 8 %, 2 km flat, 3 km down at 8 %, points every 10 m from 200 m.
Track upFlatDown()
{
    Track track;
    track.segments.push_back(northward(801, 10.0, [](double s) -> std::optional<double> {
        if (s <= 3000)
            return 200 + 0.08 * s;
        if (s <= 5000)
            return 440.0;
        return 440 - 0.08 * (s - 5000);
    }));
    return track;
}

struct ExpectedClimb
{
    long startDm; // decimetres
    long lengthDm;
    long gainDm;
    long meanGradeHundredthsPct; // 4.99 % is 499
    long maxGradeTenthsPct; // 5.0 % is 50
};

struct WorkedExample
{
    const char *label;
    Track track;
    long estimatedS;
    bool lowerBound;
    int effort;
    std::size_t splits;
    std::vector<ExpectedClimb> climbs;
};

void PrintTo(const WorkedExample &e, std::ostream *out)
{
    *out << e.label;
}

class WorkedExamples : public ::testing::TestWithParam<WorkedExample>
{
};

TEST_P(WorkedExamples, giveTheirWalkingTimeEffortLevelSplitsAndClimbs)
{
    const WorkedExample &e = GetParam();
    const Analysis a = analyseTrack(e.track);
    ASSERT_TRUE(a.details);
    const RouteDetails &d = *a.details;
    EXPECT_EQ(std::lround(d.estimatedTimeS), e.estimatedS) << d.estimatedTimeS;
    EXPECT_EQ(d.estimatedTimeIsLowerBound, e.lowerBound);
    EXPECT_EQ(d.effortLevel, e.effort);
    EXPECT_EQ(d.splits.size(), e.splits);
    ASSERT_EQ(d.climbs.size(), e.climbs.size());
    for (std::size_t i = 0; i < e.climbs.size(); ++i) {
        const Climb &c = d.climbs[i];
        const ExpectedClimb &x = e.climbs[i];
        EXPECT_EQ(std::lround(c.startM * 10), x.startDm) << c.startM;
        EXPECT_EQ(std::lround(c.lengthM * 10), x.lengthDm) << c.lengthM;
        EXPECT_EQ(std::lround(c.gainM * 10), x.gainDm) << c.gainM;
        EXPECT_EQ(std::lround(c.meanGrade * 10000), x.meanGradeHundredthsPct) << c.meanGrade;
        EXPECT_EQ(std::lround(c.maxGrade * 1000), x.maxGradeTenthsPct) << c.maxGrade;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, WorkedExamples,
    ::testing::Values(
        WorkedExample {"flat 10 km", steadyRoute(10000, 0), 9000, false, 2, 10, {}},
        WorkedExample {"10 km at 5 %",
                       steadyRoute(10000, 0.05),
                       11991,
                       false,
                       3,
                       10,
                       {{0, 100000, 4985, 499, 50}}},
        WorkedExample {"2 km at 20 %",
                       steadyRoute(2000, 0.20),
                       5682,
                       false,
                       2,
                       2,
                       {{0, 20000, 3985, 1992, 200}}},
        WorkedExample {"3 km up at 8 %, 2 km flat, 3 km down at 8 %",
                       upFlatDown(),
                       9568,
                       false,
                       2,
                       8,
                       {{0, 31000, 2385, 769, 80}}},
        WorkedExample {
            "10 km without elevation", steadyRoute(10000, 0, false), 9000, true, 2, 10, {}}));

// The track with every segment's points in reverse order and the segments taken from the last.
Track reversed(Track track)
{
    std::reverse(track.segments.begin(), track.segments.end());
    for (TrackSegment &segment : track.segments) {
        TrackPoints back;
        for (std::size_t i = segment.points.size(); i-- > 0;)
            back.push_back(segment.points[i]);
        segment.points = back;
    }
    return track;
}

TEST(ReverseFigures, areTheWholeComputationOnTheReversedPoints)
{
    for (double scale : {0.0, 0.7, 2.0}) {
        Track track = torvel::testing::hillyRoute(scale, 7000);
        track.segments.push_back(torvel::testing::steadyRoute(1500, 0.12).segments.at(0));
        track.segments.push_back(torvel::testing::steadyRoute(800, 0, false).segments.at(0));
        // Gaps at both ends and within, filled alike whichever way the points are read.
        track.segments.push_back(northward(301, 10.0, [](double s) -> std::optional<double> {
            if (s < 200 || (s > 1000 && s < 1600) || s > 2800)
                return std::nullopt;
            return 300 + 0.1 * s + 40 * std::sin(s / 150);
        }));
        const Analysis a = analyseTrack(track);
        const Analysis back = analyseTrack(reversed(track));
        const ReverseFigures &r = a.details->reverse;
        EXPECT_NEAR(r.index, back.index, 1e-9) << scale;
        EXPECT_NEAR(*r.ascentM, *back.ascentM, 1e-6) << scale;
        EXPECT_NEAR(*r.descentM, *back.descentM, 1e-6) << scale;
        EXPECT_NEAR(r.estimatedTimeS, back.details->estimatedTimeS, 1e-6) << scale;
        EXPECT_EQ(r.effortLevel, back.details->effortLevel) << scale;
        // And the other way round again is the route itself.
        EXPECT_NEAR(back.details->reverse.index, a.index, 1e-9) << scale;
    }
}

TEST(ReverseFigures, ofASteadyClimbAreASteadyDescent)
{
    const Analysis a = analyseTrack(steadyRoute(10000, 0.05));
    const ReverseFigures &r = a.details->reverse;
    EXPECT_NEAR(r.index, 10.0, 1e-9) << "a 5 % descent costs what the flat does";
    EXPECT_NEAR(*r.ascentM, 0, 1e-9);
    EXPECT_NEAR(*r.descentM, 498.5, 1e-6);
    EXPECT_EQ(std::lround(r.estimatedTimeS * 10), 107946) << "99 bins of 108 s and one of 102.6 s";
    EXPECT_EQ(r.effortLevel, 2) << "just under 3 h";
    const Analysis flat = analyseTrack(steadyRoute(10000, 0, false));
    EXPECT_FALSE(flat.details->reverse.ascentM);
    EXPECT_NEAR(flat.details->reverse.estimatedTimeS, 9000, 1e-6);
}

TEST(RouteDetails, comparePaceWithTheEstimateWhereTheTrackHasTimes)
{
    // northward(timed) walks 10 m every 10 s: 1 m/s, slower than DIN's 4 km/h on the flat.
    Track track;
    track.segments.push_back(northward(
        301, 10.0, [](double) { return 900.0; }, true));
    const Analysis a = analyseTrack(track);
    ASSERT_TRUE(a.movingS);
    ASSERT_TRUE(a.details->paceVsEstimate);
    EXPECT_NEAR(*a.details->paceVsEstimate, 3000.0 / 2700.0, 1e-12);
    EXPECT_FALSE(analyseTrack(steadyRoute(3000, 0.02)).details->paceVsEstimate);
}

TEST(RouteDetails, giveNoPaceAgainstALowerBound)
{
    // Times but no elevation: the estimate is only a lower bound.
    Track track;
    track.segments.push_back(northward(
        301, 10.0, [](double) { return std::nullopt; }, true));
    const Analysis a = analyseTrack(track);
    ASSERT_TRUE(a.movingS);
    EXPECT_TRUE(a.details->estimatedTimeIsLowerBound);
    EXPECT_FALSE(a.details->paceVsEstimate);
    EXPECT_EQ(a.details->splits.size(), 3u) << "splits from the distance alone";
    EXPECT_NEAR(a.details->splits[1].elapsedS.value_or(-1), 1000, 1e-6);
}

TEST(RouteDetails, giveNoPaceWhereTheTrackNeverMoved)
{
    // 10 m every 30 s throughout, below the moving speed: times, but no moving time to set
    // against the estimate (a ratio of 0 would read "un 100 % más rápido").
    Track track;
    track.segments.push_back(northward(
        301, 10.0, [](double) { return 900.0; }, true));
    for (std::size_t i = 0; i < track.segments[0].points.size(); ++i)
        track.segments[0].points.setTime(i, 1781422200.0 + 30.0 * double(i));
    const Analysis a = analyseTrack(track);
    ASSERT_TRUE(a.movingS);
    EXPECT_EQ(*a.movingS, 0);
    EXPECT_FALSE(a.details->paceVsEstimate);
}

TEST(RouteDetails, boxTheRouteAndDrawEverySegmentApart)
{
    Track track = steadyRoute(2000, 0.05);
    track.segments.push_back(steadyRoute(1000, 0.0).segments.at(0));
    track.segments[1]
        = withEachPoint(track.segments[1], [](TrackPoint &p) { p.longitude += 0.01; });
    const RouteDetails d = *analyseTrack(track).details;
    EXPECT_DOUBLE_EQ(d.bbox.minLatitude, 45.0);
    EXPECT_DOUBLE_EQ(d.bbox.minLongitude, 7.0);
    EXPECT_DOUBLE_EQ(d.bbox.maxLatitude, track.segments[0].points.back().latitude);
    EXPECT_DOUBLE_EQ(d.bbox.maxLongitude, 7.01);
    ASSERT_EQ(d.map.segments.size(), 2u);
    EXPECT_NEAR(d.map.segments[1].front().routeM, 2000, 1e-6);
}

} // namespace
