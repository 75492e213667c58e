// SPDX-License-Identifier: MIT
#pragma once

#include "analysis.h"

#include <string>

namespace torvel::testing {

// A name that would break out of HTML text, an attribute or markup if it were not escaped.
extern const std::string kHostileName;

// A 12.4 km climb and descent with times, five grade bands and a profile every 100 m; three
// climbs (the second the steepest), 13 splits, a loop on the map, two places along the way;
// 5 h 35 min estimated.
Analysis mountainRoute(const std::string &name = "Subida al Montcau");

// 10 km in two segments without elevation or times: the index and the time (2 h 30 min) are
// lower bounds; no climbs, ten splits from the distance alone, the map a line in two pieces.
Analysis flatRouteWithoutElevation(const std::string &name = "Paseo");

} // namespace torvel::testing
