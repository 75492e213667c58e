// SPDX-License-Identifier: MIT
// The splits per kilometre: where their bins come from, what they add up to, and the time
// on the track's clock between their ends.

#include "routes.h"
#include "splits.h"
#include "walking_time.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace torvel;
using torvel::testing::hillyRoute;
using torvel::testing::northward;

namespace {

TEST(Splits, holdTheBinsThatStartInTheirKilometre)
{
    const Track track = torvel::testing::steadyRoute(2550, 0.05);
    const std::vector<Split> splits = kilometreSplits(track, rateTrack(track));
    ASSERT_EQ(splits.size(), 3u);
    EXPECT_EQ(splits[0].startM, 0);
    EXPECT_NEAR(splits[1].startM, 1000, 1e-6);
    EXPECT_NEAR(splits[0].endM, 1000, 1e-6);
    EXPECT_NEAR(splits[1].endM, 2000, 1e-6);
    EXPECT_NEAR(splits[2].endM, 2550, 1e-6) << "the last is short";
    EXPECT_NEAR(splits[0].gainM.value_or(-1), 48.5, 1e-6) << "the dead band lags the first metres";
    EXPECT_NEAR(splits[1].gainM.value_or(-1), 50, 1e-6);
    EXPECT_NEAR(splits[2].estimatedS, 5 * 120 + walkingTimeS(50, 2.5, 0), 1e-6);
    EXPECT_FALSE(splits[0].elapsedS) << "a track without times has no clock";
}

TEST(Splits, runOnAcrossSegmentsByRouteDistance)
{
    // 600 m, then 900 m more: the second segment's first bins belong to the first km.
    Track track = torvel::testing::steadyRoute(600, 0.04);
    track.segments.push_back(torvel::testing::steadyRoute(900, 0.04).segments.at(0));
    const std::vector<Split> splits = kilometreSplits(track, rateTrack(track));
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_NEAR(splits[0].endM, 1000, 1e-6);
    EXPECT_NEAR(splits[1].endM, 1500, 1e-6);
}

TEST(Splits, comeFromTheDistanceAloneWithoutElevation)
{
    // 1.5 km without elevation, then 1.2 km with: the kilometre they share knows no gain.
    Track track = torvel::testing::steadyRoute(1500, 0, false);
    track.segments.push_back(torvel::testing::steadyRoute(1200, 0.05).segments.at(0));
    const IndexRating rating = rateTrack(track);
    const std::vector<Split> splits = kilometreSplits(track, rating);
    ASSERT_EQ(splits.size(), 3u);
    EXPECT_FALSE(splits[0].gainM);
    EXPECT_FALSE(splits[0].lossM);
    EXPECT_NEAR(splits[0].estimatedS, 900, 1e-6) << "1 km at 4 km/h";
    EXPECT_NEAR(splits[1].startM, 1000, 1e-6);
    EXPECT_FALSE(splits[1].gainM) << "its first half has no elevation";
    EXPECT_TRUE(splits[2].gainM);
    EXPECT_NEAR(splits[2].endM, 2700, 1e-6);
    double time = 0;
    for (const Split &split : splits)
        time += split.estimatedS;
    EXPECT_NEAR(time, estimatedTimeS(rating), 1e-6);
    EXPECT_FALSE(splits[0].elapsedS) << "a track without times has no clock";
}

TEST(SplitProperties, addUpToTheAscentTheDescentAndTheEstimatedTime)
{
    for (double scale : {0.0, 0.5, 1.0, 3.0}) {
        Track track = hillyRoute(scale, 9000);
        track.segments.push_back(hillyRoute(scale * 1.3, 2345).segments.at(0));
        const IndexRating rating = rateTrack(track);
        double gain = 0, loss = 0, time = 0, end = 0;
        for (const Split &split : kilometreSplits(track, rating)) {
            gain += split.gainM.value_or(NAN);
            loss += split.lossM.value_or(NAN);
            time += split.estimatedS;
            EXPECT_GT(split.endM, end);
            end = split.endM;
        }
        EXPECT_NEAR(gain, *rating.ascentM, 1e-6) << scale;
        EXPECT_NEAR(loss, *rating.descentM, 1e-6) << scale;
        EXPECT_NEAR(time, estimatedTimeS(rating), 1e-6) << scale;
        EXPECT_NEAR(end, rating.distanceM, 1e-6) << scale;
    }
}

TEST(Splits, readTheTrackClockAtBothEnds)
{
    // 10 m every 10 s (1 m/s) from the first point, a 5 min stop after 1500 m, and a second
    // segment whose points carry no time.
    Track track;
    track.segments.push_back(northward(
        301, 10.0, [](double) { return 700.0; }, true));
    for (std::size_t i = 151; i < 301; ++i)
        track.segments[0].points.setTime(i, *track.segments[0].points.time(i) + 300);
    track.segments.push_back(northward(101, 10.0, [](double) { return 700.0; }));
    const std::vector<Split> splits = kilometreSplits(track, rateTrack(track));
    ASSERT_EQ(splits.size(), 4u);
    // Each split's own time, and the running total beside it.
    const double own[] = {1000, 1000 + 300, 1000};
    const double total[] = {1000, 2000 + 300, 3000 + 300};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(splits[k].elapsedS.value_or(-1), own[k], 1e-6) << k;
        EXPECT_NEAR(splits[k].elapsedAtEndS.value_or(-1), total[k], 1e-6) << k;
    }
    EXPECT_FALSE(splits[3].elapsedS) << "lies in the segment without times";
    EXPECT_FALSE(splits[3].elapsedAtEndS);
}

} // namespace
