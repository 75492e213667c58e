// SPDX-License-Identifier: MIT
// The route map's line: where its colours change, what it keeps, and how small it stays.

#include "grade_bands.h"
#include "map_path.h"
#include "routes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torvel {
namespace {

// The band of the bin that holds route distance x of a one-segment rating.
int bandAt(const IndexRating &rating, double x)
{
    for (const ElevationBin &bin : rating.segments.at(0).bins)
        if (x < bin.startM + bin.lengthM)
            return gradeBandIndex(bin.lengthM, bin.endElevationM - bin.startElevationM);
    const ElevationBin &last = rating.segments.at(0).bins.back();
    return gradeBandIndex(last.lengthM, last.endElevationM - last.startElevationM);
}

TEST(MapPath, ColoursEachStretchByTheBinItLiesIn)
{
    const Track track = testing::hillyRoute(2.0, 4000);
    const IndexRating rating = rateTrack(track);
    const MapPath path = mapPath(track, rating);
    ASSERT_EQ(path.segments.size(), 1u);
    const auto &line = path.segments[0];
    ASSERT_GT(line.size(), 40u);
    // The stretch leaving each vertex takes the band of the bin the vertex starts it in.
    int changes = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        EXPECT_EQ(line[i].band, bandAt(rating, line[i].routeM)) << "at " << line[i].routeM << " m";
        changes += i > 0 && line[i].band != line[i - 1].band;
    }
    EXPECT_GT(changes, 10) << "the hills change the grade often";
}

TEST(MapPath, KeepsEverySegmentsEndsAndItsRouteDistances)
{
    Track track = testing::steadyRoute(1200, 0.03);
    track.segments.push_back(testing::steadyRoute(800, 0, false).segments.at(0));
    track.segments[1]
        = testing::withEachPoint(track.segments[1], [](TrackPoint &p) { p.longitude += 0.02; });
    const IndexRating rating = rateTrack(track);
    const MapPath path = mapPath(track, rating);
    ASSERT_EQ(path.segments.size(), 2u);
    EXPECT_EQ(path.segments[0].front().latitude, track.segments[0].points.front().latitude);
    EXPECT_EQ(path.segments[0].back().latitude, track.segments[0].points.back().latitude);
    EXPECT_EQ(path.segments[1].back().longitude, track.segments[1].points.back().longitude);
    EXPECT_NEAR(path.segments[1].front().routeM, 1200, 1e-6);
    EXPECT_NEAR(path.segments[1].back().routeM, 2000, 1e-6);
    for (const MapVertex &v : path.segments[1])
        EXPECT_EQ(v.band, kNoGradeBand) << "a segment without elevation has no grade";
    EXPECT_NEAR(path.meanLatitude, meanLatitude(track), 1e-12);
}

TEST(MapPath, StaysSmallForAVeryLongWindingRoute)
{
    // 300 km of laps 600 m long, 30 001 points 10 m apart, in a box of 150 by 150 m.
    Track track;
    TrackSegment segment;
    for (int i = 0; i <= 30000; ++i) {
        const double t = (i % 60) / 60.0 * 2 * 3.14159265358979;
        TrackPoint p;
        p.latitude = 45.0 + 95.5 / kEarthRadiusM * 180 / 3.14159265358979 * std::sin(t);
        p.longitude = 7.0 + 135.0 / kEarthRadiusM * 180 / 3.14159265358979 * std::cos(t);
        p.elevation = 900.0;
        segment.points.push_back(p);
    }
    track.segments.push_back(segment);
    const MapPath path = mapPath(track, rateTrack(track));
    EXPECT_LE(path.segments.at(0).size(), kMaxMapVertices);
    EXPECT_GT(path.segments.at(0).size(), kMaxMapVertices / 3) << "the laps keep their shape";
}

} // namespace
} // namespace torvel
