// SPDX-License-Identifier: MIT
// A segment's points as the track keeps them: the distances worked out as they are added, and
// a missing elevation or time kept as one.

#include "great_circle.h"
#include "track_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace torvel {
namespace {

const TrackPoint kStart {42.0, 1.0, 1200.0, 1781422200.0};
const TrackPoint kNorth {42.01, 1.0, std::nullopt, std::nullopt};
const TrackPoint kEast {42.01, 1.02, 1250.0, 1781422500.0};

TEST(TrackPoints, measureEachLegAsThePointIsAdded)
{
    TrackPoints points;
    EXPECT_EQ(points.append(kStart), 0.0);
    const double north = haversineM(42.0, 1.0, 42.01, 1.0);
    const double east = haversineM(42.01, 1.0, 42.01, 1.02);
    EXPECT_EQ(points.append(kNorth), north);
    points.push_back(kEast);
    // The same numbers, to the bit, as the legs measured apart and added up.
    EXPECT_EQ(points.distancesM(), (std::vector<double> {0.0, north, north + east}));
    EXPECT_EQ(points.distanceM(2), points.lengthM());
    EXPECT_EQ(TrackPoints().lengthM(), 0.0);
}

TEST(TrackPoints, measureTheNextLegFromTheLastPointLeft)
{
    TrackPoints points;
    points.push_back(kStart);
    points.push_back(kNorth);
    points.pop_back();
    points.push_back(kEast);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points.lengthM(), haversineM(42.0, 1.0, 42.01, 1.02));
}

TEST(TrackPoints, keepMissingValuesMissing)
{
    TrackPoints points;
    points.push_back(kStart);
    points.push_back(kNorth);
    points.push_back({42.02, 1.0, NAN, NAN}); // a NaN is no value
    const TrackPoint start = points.at(0);
    EXPECT_EQ(start.latitude, 42.0);
    EXPECT_EQ(start.longitude, 1.0);
    EXPECT_EQ(start.elevation, 1200.0);
    EXPECT_EQ(start.time, 1781422200.0);
    for (std::size_t i : {1, 2}) {
        EXPECT_FALSE(points[i].elevation) << i;
        EXPECT_FALSE(points.time(i)) << i;
    }
    EXPECT_THROW(points.at(3), std::out_of_range);
}

TEST(TrackPoints, takeNewHeightsAndTimesWithoutMoving)
{
    TrackPoints points;
    points.push_back(kStart);
    points.push_back(kNorth);
    const std::vector<double> distances = points.distancesM();
    points.setElevation(1, 1300.0);
    points.setTime(1, 1781422260.0);
    points.setElevation(0, std::nullopt);
    EXPECT_EQ(points.elevation(1), 1300.0);
    EXPECT_EQ(points.time(1), 1781422260.0);
    EXPECT_FALSE(points.elevation(0));
    EXPECT_EQ(points.distancesM(), distances);
    std::vector<double> latitudes;
    for (const TrackPoint &p : points)
        latitudes.push_back(p.latitude);
    EXPECT_EQ(latitudes, (std::vector<double> {42.0, 42.01}));
}

} // namespace
} // namespace torvel
