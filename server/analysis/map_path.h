// SPDX-License-Identifier: MIT
#pragma once

// The line of the route map (analysis.h, MapPath) and the plane it is drawn in.

#include "analysis.h"
#include "difficulty_index.h"
#include "track.h"

namespace torvel {

// At most this many vertices are kept: a page or a sheet shows no more, and the store keeps
// the line whatever the length of the track.
constexpr std::size_t kMaxMapVertices = 8000;

struct PlanePoint
{
    double x = 0; // metres east
    double y = 0; // metres north
};

// The equirectangular projection about the parallel of meanLatitude: x = R·λ·cos φ0,
// y = R·φ, the same scale on both axes near that parallel, north up.
class PlaneProjection
{
public:
    explicit PlaneProjection(double meanLatitude);
    PlanePoint operator()(double latitude, double longitude) const;

private:
    double m_xPerDegree; // R·cos φ0 in metres per degree of longitude
};

// The box of every point of the track; expects a track with a point.
BoundingBox boundingBox(const Track &track);

// The mean latitude of every point of the track.
double meanLatitude(const Track &track);

// Each segment's line with a vertex where each 100 m bin ends, so that the line's colour
// changes where the grade does, then simplified: a vertex within a 2000th of the route's
// extent of the last one kept is left out (a third of a pixel on the page), the tolerance
// growing until at most kMaxMapVertices remain (with at most one vertex per tolerance along
// the line). Every segment keeps its first and last point. rating must be rateTrack(track).
MapPath mapPath(const Track &track, const IndexRating &rating);

} // namespace torvel
