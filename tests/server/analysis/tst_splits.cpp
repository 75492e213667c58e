// SPDX-License-Identifier: MIT
// The splits per kilometre: where their bins come from, what they add up to, and the time
// on the track's clock at their ends.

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
    EXPECT_NEAR(splits[0].endM, 1000, 1e-6);
    EXPECT_NEAR(splits[1].endM, 2000, 1e-6);
    EXPECT_NEAR(splits[2].endM, 2550, 1e-6) << "the last is short";
    EXPECT_NEAR(splits[0].gainM, 48.5, 1e-6) << "the dead band lags the first metres";
    EXPECT_NEAR(splits[1].gainM, 50, 1e-6);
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

TEST(Splits, areNoneWithoutElevation)
{
    const Track track = torvel::testing::steadyRoute(5000, 0, false);
    EXPECT_TRUE(kilometreSplits(track, rateTrack(track)).empty());
}

TEST(SplitProperties, addUpToTheAscentTheDescentAndTheEstimatedTime)
{
    for (double scale : {0.0, 0.5, 1.0, 3.0}) {
        Track track = hillyRoute(scale, 9000);
        track.segments.push_back(hillyRoute(scale * 1.3, 2345).segments.at(0));
        const IndexRating rating = rateTrack(track);
        double gain = 0, loss = 0, time = 0, end = 0;
        for (const Split &split : kilometreSplits(track, rating)) {
            gain += split.gainM;
            loss += split.lossM;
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

TEST(Splits, readTheTrackClockAtTheirEnds)
{
    // 10 m every 10 s (1 m/s) from the first point, a 5 min stop after 1500 m, and a second
    // segment whose points carry no time.
    Track track;
    track.segments.push_back(northward(
        301, 10.0, [](double) { return 700.0; }, true));
    for (std::size_t i = 151; i < 301; ++i)
        *track.segments[0].points[i].time += 300;
    track.segments.push_back(northward(101, 10.0, [](double) { return 700.0; }));
    const std::vector<Split> splits = kilometreSplits(track, rateTrack(track));
    ASSERT_EQ(splits.size(), 4u);
    ASSERT_TRUE(splits[0].elapsedS);
    EXPECT_NEAR(*splits[0].elapsedS, 1000, 1e-6);
    ASSERT_TRUE(splits[1].elapsedS);
    EXPECT_NEAR(*splits[1].elapsedS, 2000 + 300, 1e-6);
    ASSERT_TRUE(splits[2].elapsedS) << "ends at 3000 m, the first segment's last point";
    EXPECT_NEAR(*splits[2].elapsedS, 3000 + 300, 1e-6);
    EXPECT_FALSE(splits[3].elapsedS) << "ends in the segment without times";
}

} // namespace
