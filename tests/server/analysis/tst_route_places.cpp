// SPDX-License-Identifier: MIT
// The places along the way: which waypoints are near the route, and where along it they lie.

#include "analysis.h"
#include "great_circle.h"
#include "routes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace torvel;
using torvel::testing::northward;
using torvel::testing::withEachPoint;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = kEarthRadiusM * kPi / 180;

// A waypoint eastM east of the route's line (7° E) at northM north of its start (45° N).
Waypoint beside(double northM, double eastM, const char *name, std::optional<double> elevation = {})
{
    return {45.0 + northM / kMetresPerDegree,
            7.0 + eastM / (kMetresPerDegree * std::cos(45.0 * kPi / 180)), elevation, name};
}

TEST(RoutePlaces, areTheWaypointsWithin200MInRouteOrder)
{
    // 2 km north climbing 5 %, then a second segment 1 km on after a gap of 500 m.
    Track track = torvel::testing::steadyRoute(2000, 0.05);
    const TrackSegment second
        = withEachPoint(northward(101, 10.0, [](double) { return 400.0; }),
                        [](TrackPoint &p) { p.latitude += 2500 / kMetresPerDegree; });
    track.segments.push_back(second);
    track.waypoints = {beside(3000, -150, "Refugio", 1234.0), beside(500, 199, "Fuente"),
                       beside(1000, 201, "Lejos"), beside(2250, 0, "En el hueco"),
                       beside(-150, 0, "Antes de salir")};
    const RouteDetails d = *analyseTrack(track).details;
    // Lejos is 201 m off; the gap's middle is 250 m from either end.
    ASSERT_EQ(d.places.size(), 3u);
    EXPECT_EQ(d.places[0].name, "Antes de salir");
    EXPECT_NEAR(d.places[0].routeM, 0, 1e-6);
    EXPECT_NEAR(d.places[0].offRouteM, 150, 0.5);
    EXPECT_EQ(d.places[1].name, "Fuente");
    EXPECT_NEAR(d.places[1].routeM, 500, 0.5);
    EXPECT_NEAR(d.places[1].offRouteM, 199, 0.5);
    ASSERT_TRUE(d.places[1].elevationM) << "from the profile";
    EXPECT_NEAR(*d.places[1].elevationM, 225, 2);
    EXPECT_EQ(d.places[2].name, "Refugio");
    EXPECT_NEAR(d.places[2].routeM, 2000 + 500, 0.5) << "the gap does not count";
    EXPECT_EQ(d.places[2].elevationM, 1234.0) << "its own elevation";
}

TEST(RoutePlaces, areNoneWithoutWaypoints)
{
    EXPECT_TRUE(analyseTrack(torvel::testing::steadyRoute(1000, 0.05)).details->places.empty());
}

} // namespace
