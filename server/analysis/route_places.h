// SPDX-License-Identifier: MIT
#pragma once

// The places along the way (docs/analysis.md): the file's waypoints that lie near the route,
// each placed at the route distance of the route's nearest point.

#include "analysis.h"
#include "difficulty_index.h"
#include "track.h"

#include <utility>
#include <vector>

namespace torvel {

// A waypoint farther than this from every segment of the route is not on the way.
constexpr double kPlaceNearRouteM = 200;

// The track's waypoints within kPlaceNearRouteM of the route, ordered by route distance (the
// file's order among equals). An elevation the waypoint lacks is read off profile (distance,
// elevation pairs as Analysis::profile holds them) where there is one. rating must be
// rateTrack(track).
std::vector<RoutePlace> routePlaces(const Track &track, const IndexRating &rating,
                                    const std::vector<std::pair<double, double>> *profile);

} // namespace torvel
