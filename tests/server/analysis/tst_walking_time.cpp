// SPDX-License-Identifier: MIT
// DIN 33466 walking times and the effort levels drawn from them.

#include "routes.h"
#include "walking_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace torvel;

namespace {

// One piece of a route, with its horizontal length, climb and descent in metres, and the walking
// time in seconds that the test expects for it.
struct TimeCase
{
    double lengthM;
    double climbM;
    double descentM;
    double seconds;
};

class WalkingTimes : public ::testing::TestWithParam<TimeCase>
{
};

// The cases show how the two times combine: the larger of the horizontal and vertical times counts
// whole and the smaller counts half. For example, {100, 0, 8} has a horizontal time of 90 s and a
// descent time of 8 × 7.2 = 57.6 s, so 90 + 28.8. With {100, 7.5, 0} both times are 90 s, so 90 +
// 45.
TEST_P(WalkingTimes, countTheSmallerPartHalf)
{
    const TimeCase &c = GetParam();
    EXPECT_NEAR(walkingTimeS(c.lengthM, c.climbM, c.descentM), c.seconds, 1e-9);
}

// 4 km/h is 0.9 s a metre; 300 m/h climbing 12 s a metre; 500 m/h descending 7.2 s a metre.
INSTANTIATE_TEST_SUITE_P(
    Din33466, WalkingTimes,
    ::testing::Values(TimeCase {100, 0, 0, 90}, TimeCase {4000, 0, 0, 3600},
                      TimeCase {100, 5, 0, 90 + 30}, // horizontal 90 s ahead of 60 s
                      TimeCase {100, 20, 0, 240 + 45}, // vertical 240 s ahead of 90 s
                      TimeCase {100, 0, 8, 90 + 28.8}, TimeCase {100, 7.5, 0, 90 + 45},
                      TimeCase {0, 300, 0, 3600}, TimeCase {0, 0, 0, 0}));

// The first segment's time is summed from its own bins. The 2000 m segment built with false is
// counted flat: 2000 × 0.9 = 1800 s.
TEST(WalkingTimes, ofARouteSumItsBinsAndCountSegmentsWithoutElevationFlat)
{
    Track track = torvel::testing::steadyRoute(1000, 0.05);
    const IndexRating climbing = rateTrack(track);
    double bins = 0;
    for (const ElevationBin &bin : climbing.segments.at(0).bins)
        bins += walkingTimeS(bin);
    EXPECT_NEAR(estimatedTimeS(climbing), bins, 1e-9);

    track.segments.push_back(torvel::testing::steadyRoute(2000, 0, false).segments.at(0));
    EXPECT_NEAR(estimatedTimeS(rateTrack(track)), bins + 1800, 1e-9);
}

TEST(WalkingTimeProperties, neverDecreaseWhenAClimbIsRaised)
{
    // Starting at 0 also requires the first estimate, the flat route at scale 0, to be
    // non-negative.
    double previous = 0;
    for (double scale : {0.0, 0.25, 0.5, 1.0, 1.5, 2.5, 4.0}) {
        const double seconds = estimatedTimeS(rateTrack(torvel::testing::hillyRoute(scale)));
        EXPECT_GE(seconds, previous) << scale;
        previous = seconds;
    }
    // One climb raised alone, the rest of the route as it was.
    previous = 0;
    for (double height : {0.0, 20.0, 60.0, 150.0, 400.0}) {
        Track track;
        // Between s = 3000 and 5000 a half sine is added on top of a steady 1 % rise. It reaches
        // `height` at s = 4000 and returns to zero at both ends, so only that climb and its
        // descent change.
        track.segments.push_back(torvel::testing::northward(801, 10.0, [&](double s) {
            const double hill
                = s > 3000 && s < 5000 ? height * std::sin((s - 3000) / 2000 * 3.14159265) : 0;
            return std::optional<double>(500 + 0.01 * s + hill);
        }));
        const double seconds = estimatedTimeS(rateTrack(track));
        EXPECT_GE(seconds, previous) << height;
        previous = seconds;
    }
}

// A time in seconds and the effort level that effortLevel must give for it.
struct EffortCase
{
    double seconds;
    int level;
};

class EffortLevels : public ::testing::TestWithParam<EffortCase>
{
};

// The bounds are 3600, 3 × 3600, 6 × 3600 and 36000 s. A time exactly on a bound keeps the lower
// level, and anything above it, even 3600.5, moves up one level.
TEST_P(EffortLevels, giveEachBoundToTheLowerLevel)
{
    EXPECT_EQ(effortLevel(GetParam().seconds), GetParam().level) << GetParam().seconds;
}

INSTANTIATE_TEST_SUITE_P(Din33466, EffortLevels,
                         ::testing::Values(EffortCase {0, 1}, EffortCase {3600, 1},
                                           EffortCase {3600.5, 2}, EffortCase {3 * 3600, 2},
                                           EffortCase {3 * 3600 + 1, 3}, EffortCase {6 * 3600, 3},
                                           EffortCase {6 * 3600 + 1, 4}, EffortCase {36000, 4},
                                           EffortCase {36001, 5}, EffortCase {1e7, 5}));

} // namespace
