// SPDX-License-Identifier: MIT
// The climbs of a route: the rule on profiles made to test its edges, and the properties of
// the climbs of any route.

#include "climbs.h"
#include "routes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace torvel;
using torvel::testing::hillyRoute;
using torvel::testing::northward;

namespace {

// A rated route whose 100 m bins end at the given elevations: the rule on exact figures.
IndexRating ratedProfile(const std::vector<double> &tops)
{
    // Bin i is built from 100·i, 100 and the elevations tops[i] and tops[i + 1], so n tops give n
    // − 1 bins over 100·(n − 1) m; {0, 10, 20, 30, 30} makes 4 bins, 400 m.
    RatedSegment segment;
    segment.hasElevation = true;
    for (std::size_t i = 0; i + 1 < tops.size(); ++i)
        segment.bins.push_back({100.0 * double(i), 100, tops[i], tops[i + 1]});
    segment.lengthM = 100.0 * double(tops.size() - 1);
    IndexRating rating;
    rating.distanceM = segment.lengthM;
    rating.segments.push_back(segment);
    return rating;
}

// A profile and the climbs findClimbs must find in it, in order.
struct ClimbCase
{
    const char *label;
    std::vector<double> profile; // elevation at 0, 100, 200 ... m
    std::vector<std::pair<double, double>> climbs; // start and gain, m
};

// gtest prints the case as its label in failure messages.
void PrintTo(const ClimbCase &c, std::ostream *out)
{
    *out << c.label;
}

class ClimbRule : public ::testing::TestWithParam<ClimbCase>
{
};

TEST_P(ClimbRule, keepsRisesOf30MetresAt3PercentEndedByADropOfOver10Metres)
{
    const std::vector<Climb> climbs = findClimbs(ratedProfile(GetParam().profile));
    // Same count first, so the loop below only compares climbs that exist on both sides.
    ASSERT_EQ(climbs.size(), GetParam().climbs.size());
    for (std::size_t i = 0; i < climbs.size(); ++i) {
        EXPECT_NEAR(climbs[i].startM, GetParam().climbs[i].first, 1e-6) << i;
        EXPECT_NEAR(climbs[i].gainM, GetParam().climbs[i].second, 1e-6) << i;
    }
}

// In the case where a dip of more than 10 m ends a climb, 40 falls to 29, an 11 m drop: the first
// climb ends at 40, and the second starts at 300 m from 29 and gains 71 to reach 100.
INSTANTIATE_TEST_SUITE_P(
    Climbs, ClimbRule,
    ::testing::Values(
        ClimbCase {"30 m gained is a climb", {0, 10, 20, 30, 30}, {{0, 30}}},
        ClimbCase {"29 m is not", {0, 10, 20, 29, 29}, {}},
        ClimbCase {"3 % is", {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 30}, {{0, 30}}},
        // 31 m over 1100 m is 2.8 %: too gentle.
        ClimbCase {"under 3 % is not", {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 29, 31, 31}, {}},
        ClimbCase {"a dip of 10 m goes on", {0, 20, 40, 30, 50, 70}, {{0, 70}}},
        ClimbCase {
            "a dip of more than 10 m ends it", {0, 20, 40, 29, 60, 100}, {{0, 40}, {300, 71}}},
        ClimbCase {"a lower start begins again", {50, 45, 40, 60, 80, 80}, {{200, 40}}},
        ClimbCase {"the top is the highest point", {0, 20, 40, 35, 45, 30, 20}, {{0, 45}}},
        ClimbCase {"descending only", {100, 80, 60, 40}, {}}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so every other label character
        // becomes _.
        std::string name;
        for (const char *c = info.param.label; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(Climbs, maxGradeIsTheSteepestBinAndTheSteepestClimbHasTheGreatestMean)
{
    // First climb 0 to 45 over 400 m, steepest bin 30 to 45 at 15 %; a 35 m drop; then 0 to 36
    // over 300 m at 12 % in every bin.
    const std::vector<Climb> climbs
        = findClimbs(ratedProfile({0, 10, 20, 30, 45, 45, 10, 0, 12, 24, 36, 36}));
    ASSERT_EQ(climbs.size(), 2u);
    EXPECT_NEAR(climbs[0].maxGrade, 0.15, 1e-9);
    EXPECT_NEAR(climbs[0].meanGrade, 45.0 / 400, 1e-9);
    EXPECT_NEAR(climbs[1].maxGrade, 0.12, 1e-9);
    EXPECT_NEAR(climbs[1].meanGrade, 36.0 / 300, 1e-9);
    // steepestClimb gives the index of the climb with the higher mean grade, 0.12 over 0.1125, and
    // nothing for no climbs.
    EXPECT_EQ(steepestClimb(climbs), 1u);
    EXPECT_FALSE(steepestClimb({}));
}

TEST(Climbs, countTheRouteDistanceAcrossSegments)
{
    // The climb lies in the second segment, so its start is measured along the whole route: 500 m,
    // not 0.
    Track track = torvel::testing::steadyRoute(500, 0.0);
    track.segments.push_back(torvel::testing::steadyRoute(1000, 0.10).segments.at(0));
    const std::vector<Climb> climbs = findClimbs(rateTrack(track));
    ASSERT_EQ(climbs.size(), 1u);
    EXPECT_NEAR(climbs[0].startM, 500, 1e-6);
    EXPECT_NEAR(climbs[0].lengthM, 1000, 1e-6);
}

TEST(ClimbProperties, neverOverlapAndLieWithinTheRoute)
{
    for (double scale : {0.3, 1.0, 2.0, 4.0}) {
        for (double length : {1500.0, 6000.0, 20000.0}) {
            Track track = hillyRoute(scale, length);
            // Each route gets a second, lower segment, so distances must run on across the join.
            track.segments.push_back(hillyRoute(scale * 0.7, length / 2).segments.at(0));
            const IndexRating rating = rateTrack(track);
            const std::vector<Climb> climbs = findClimbs(rating);
            double end = 0;
            for (const Climb &c : climbs) {
                EXPECT_GE(c.startM, end) << scale << " " << length;
                EXPECT_GT(c.lengthM, 0);
                EXPECT_GE(c.gainM, kClimbMinGainM);
                EXPECT_GE(c.meanGrade, kClimbMinMeanGrade);
                // The small tolerance keeps a climb whose bins all share one grade from failing on
                // rounding.
                EXPECT_GE(c.maxGrade, c.meanGrade - 1e-12);
                end = c.startM + c.lengthM;
            }
            // The last climb's end stays within the route's distance.
            EXPECT_LE(end, rating.distanceM + 1e-6);
        }
    }
}

} // namespace
