// SPDX-License-Identifier: MIT
// analyseTrack: the figures the pages show, beyond the index itself.

#include "analysis.h"
#include "category.h"
#include "routes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace torvel;
using torvel::testing::northward;
using torvel::testing::steadyRoute;

namespace {

// A steady route: length, grade as a fraction and the expected percentage of distance in each
// band.
struct BandCase
{
    const char *label;
    double lengthM;
    double grade;
    // Expected share of each band, in the order flat, up 2/5/10/20, down 2/5/10/20.
    std::vector<double> shares;
};

// Lets gtest name the case by its label in output.
std::ostream &operator<<(std::ostream &out, const BandCase &c)
{
    return out << c.label;
}

class GradeBands : public ::testing::TestWithParam<BandCase>
{
};

TEST_P(GradeBands, shareTheDistanceByBinGrade)
{
    const BandCase &c = GetParam();
    Analysis a = analyseTrack(steadyRoute(c.lengthM, c.grade));
    // Nine bands: flat, four up, four down.
    ASSERT_EQ(a.gradeBands.size(), 9u);
    const double edges[] = {2, 5, 10, 20};
    // Index 0 is flat from 0 to 2 %; 1 to 4 climb and 5 to 8 descend; the steepest band each way,
    // at k 3 from 20 %, has no upper edge.
    for (std::size_t i = 0; i < 9; ++i) {
        const GradeBand &band = a.gradeBands[i];
        EXPECT_NEAR(band.sharePct, c.shares[i], 1e-6) << "band " << i;
        if (i == 0) {
            EXPECT_EQ(band.direction, GradeBand::Direction::Flat);
            EXPECT_EQ(band.fromPct, 0);
            EXPECT_EQ(band.toPct, 2.0);
            continue;
        }
        // k picks the lower edge: i 6 gives k 1, a descent from 5 to 10 %.
        std::size_t k = (i - 1) % 4;
        EXPECT_EQ(band.direction, i <= 4 ? GradeBand::Direction::Up : GradeBand::Direction::Down);
        EXPECT_EQ(band.fromPct, edges[k]);
        if (k == 3) {
            EXPECT_FALSE(band.toPct);
        } else {
            EXPECT_EQ(band.toPct, edges[k + 1]);
        }
    }
}

// With the dead band the first bin climbs 1.5 m less than the rest.
INSTANTIATE_TEST_SUITE_P(
    Analysis, GradeBands,
    ::testing::Values(
        BandCase {"flat", 5000, 0.0, {100, 0, 0, 0, 0, 0, 0, 0, 0}},
        BandCase {"5 % up", 10000, 0.05, {0, 1, 99, 0, 0, 0, 0, 0, 0}},
        BandCase {"5 % down", 10000, -0.05, {0, 0, 0, 0, 0, 1, 99, 0, 0}},
        BandCase {"20 % up", 2000, 0.20, {0, 0, 0, 5, 95, 0, 0, 0, 0}},
        BandCase {"2 % up: lower edge", 1000, 0.02, {10, 90, 0, 0, 0, 0, 0, 0, 0}},
        BandCase {"1.96 % rounds to 2.0", 1000, 0.0196, {10, 90, 0, 0, 0, 0, 0, 0, 0}},
        BandCase {"1.94 % rounds to 1.9", 1000, 0.0194, {100, 0, 0, 0, 0, 0, 0, 0, 0}}));

TEST(Analysis, figuresOfASteadyClimb)
{
    // 10 km at 5 %: 1001 points every 10 m.
    Track track = steadyRoute(10000, 0.05);
    track.name = "Subida";
    track.format = TrackFormat::Plt;
    Analysis a = analyseTrack(track);
    EXPECT_EQ(a.name, "Subida");
    EXPECT_EQ(a.format, TrackFormat::Plt);
    EXPECT_EQ(a.points, 1001u);
    EXPECT_EQ(a.segments, 1u);
    EXPECT_NEAR(a.distanceM, 10000, 1e-6);
    EXPECT_NEAR(a.index, 14.610, 0.001);
    EXPECT_FALSE(a.indexIsLowerBound);
    // 500 m less the 1.5 m lost in the first bin; the maximum 698.5 and the second profile point
    // 203.5 (200 + 5 − 1.5) follow from the same loss.
    EXPECT_NEAR(*a.ascentM, 498.5, 0.1);
    EXPECT_NEAR(*a.descentM, 0, 1e-9);
    EXPECT_NEAR(*a.minElevationM, 200, 1e-9);
    EXPECT_NEAR(*a.maxElevationM, 698.5, 1e-6);
    EXPECT_EQ(a.category, categoryFor(a.index, a.distanceM, a.details->effortLevel));
    EXPECT_FALSE(a.elapsedS);
    EXPECT_FALSE(a.movingS);
    ASSERT_TRUE(a.profile);
    // One profile point each 100 m plus the start: 10000 / 100 + 1 = 101.
    ASSERT_EQ(a.profile->size(), 101u);
    EXPECT_EQ(a.profile->front(), (std::pair<double, double>(0, 200)));
    EXPECT_NEAR(a.profile->at(1).first, 100, 1e-9);
    EXPECT_NEAR(a.profile->at(1).second, 203.5, 1e-9);
    EXPECT_NEAR(a.profile->back().first, 10000, 1e-6);
    EXPECT_NEAR(a.profile->back().second, 698.5, 1e-6);
    double total = 0;
    for (const GradeBand &b : a.gradeBands)
        total += b.sharePct;
    // The bands cover the whole distance, so their shares sum to 100.
    EXPECT_NEAR(total, 100, 1e-9);
}

TEST(Analysis, withoutElevationTheIndexIsALowerBound)
{
    // Without elevation only the distance counts: 10 km gives exactly 10, flagged as a lower
    // bound, and every elevation figure, the profile and the bands are empty.
    Analysis a = analyseTrack(steadyRoute(10000, 0, false));
    EXPECT_NEAR(a.index, 10.0, 1e-9);
    EXPECT_TRUE(a.indexIsLowerBound);
    EXPECT_FALSE(a.ascentM);
    EXPECT_FALSE(a.descentM);
    EXPECT_FALSE(a.minElevationM);
    EXPECT_FALSE(a.maxElevationM);
    EXPECT_FALSE(a.profile);
    EXPECT_TRUE(a.gradeBands.empty());
    EXPECT_EQ(a.category, "Fácil");
}

TEST(Analysis, profileDistanceRunsAcrossSegments)
{
    // 250 m at 5 %, then a flat 150 m segment: profile distances carry on from 250 rather than
    // restart, so 250 appears twice.
    Track track = steadyRoute(250, 0.05);
    track.segments.push_back(steadyRoute(150, 0.0).segments[0]);
    Analysis a = analyseTrack(track);
    ASSERT_TRUE(a.profile);
    std::vector<double> distances;
    for (const auto &[d, z] : *a.profile)
        distances.push_back(std::round(d * 1000) / 1000);
    EXPECT_EQ(distances, (std::vector<double> {0, 100, 200, 250, 250, 350, 400}));
    EXPECT_EQ(a.segments, 2u);
    EXPECT_NEAR(a.distanceM, 400, 1e-6);
}

TEST(Analysis, elapsedAndMovingTime)
{
    // Walking at 1 m/s for 100 s, a 300 s stop, then 50 s more.
    Track track;
    track.segments.push_back(northward(
        11, 10.0, [](double) { return 500.0; }, true));
    TrackSegment after = northward(
        6, 10.0, [](double) { return 500.0; }, true);
    // The second leg is shifted north to start where the first ended; elapsed is 100 + 300 + 50 =
    // 450 s, and moving time leaves out the 300 s stop: 150 s.
    const TrackPoint end = track.segments[0].points.back();
    for (std::size_t i = 0; i < after.points.size(); ++i) {
        TrackPoint p = after.points[i];
        p.latitude += end.latitude - 45.0;
        p.time = *end.time + 300 + 10.0 * double(i);
        track.segments[0].points.push_back(p);
    }
    Analysis a = analyseTrack(track);
    ASSERT_TRUE(a.elapsedS);
    ASSERT_TRUE(a.movingS);
    EXPECT_NEAR(*a.elapsedS, 450, 1e-6);
    EXPECT_NEAR(*a.movingS, 150, 1e-6);
}

// categoryFor inputs: index, route length in metres, effort level, and the expected label.
struct CategoryCase
{
    double index;
    double distanceM;
    int effortLevel;
    const char *category;
};

class Categories : public ::testing::TestWithParam<CategoryCase>
{
};

TEST_P(Categories, fromIndexPerKilometreAndLengthCappedByTheEffort)
{
    const CategoryCase &c = GetParam();
    EXPECT_EQ(categoryFor(c.index, c.distanceM, c.effortLevel), c.category);
}

// Over 10 km, 12 and 15 are where Fácil turns Moderada and Moderada turns Difícil; an index of 15
// rates lower over 15 km, and short steep tracks rate high unless the effort level caps them.
INSTANTIATE_TEST_SUITE_P(
    Analysis, Categories,
    ::testing::Values(
        CategoryCase {0, 0, 5, "Fácil"}, CategoryCase {10, 10000, 5, "Fácil"},
        CategoryCase {11.99, 10000, 5, "Fácil"}, CategoryCase {12, 10000, 5, "Moderada"},
        CategoryCase {14.61, 10000, 5, "Moderada"}, CategoryCase {15, 10000, 5, "Difícil"},
        CategoryCase {7.174, 2000, 5, "Muy difícil"}, CategoryCase {15, 15000, 5, "Moderada"},
        CategoryCase {30, 20000, 5, "Muy difícil"}, CategoryCase {45, 30000, 5, "Extrema"},
        CategoryCase {200, 60000, 5, "Extrema"},
        // Never more than the effort level less one.
        CategoryCase {7.174, 2000, 1, "Fácil"}, CategoryCase {7.174, 2000, 2, "Moderada"},
        CategoryCase {7.174, 2000, 3, "Difícil"}, CategoryCase {7.174, 2000, 4, "Muy difícil"},
        CategoryCase {200, 60000, 4, "Muy difícil"}));

TEST(Analysis, aShortSteepTrackIsNoHarderThanItsEffort)
{
    // Two points 140 m apart, 20 m up or 9 m: under an hour of walking, so "Fácil".
    for (double up : {20.0, 9.0}) {
        Track track;
        // Elevation rises linearly from 600 by up metres over the 140 m.
        track.segments.push_back(northward(2, 140.0, [&](double s) { return 600 + up * s / 140; }));
        const Analysis a = analyseTrack(track);
        // Effort level 1 caps the category one level below it, at Fácil, whatever the index.
        EXPECT_EQ(a.details->effortLevel, 1) << up;
        EXPECT_EQ(a.category, "Fácil") << up << " m up, index " << a.index;
    }
}

TEST(Analysis, directionKeys)
{
    EXPECT_STREQ(directionKey(GradeBand::Direction::Flat), "flat");
    EXPECT_STREQ(directionKey(GradeBand::Direction::Up), "up");
    EXPECT_STREQ(directionKey(GradeBand::Direction::Down), "down");
}

} // namespace
