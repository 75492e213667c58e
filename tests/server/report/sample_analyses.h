// SPDX-License-Identifier: MIT
#pragma once

#include "analysis.h"

#include <string>

namespace torvel::testing {

// A name that would break out of HTML text, an attribute or markup if it were not escaped.
extern const std::string kHostileName;

// A 12.4 km climb and descent with times, five grade bands and a profile every 100 m.
Analysis mountainRoute(const std::string &name = "Subida al Montcau");

// 10 km without elevation or times: the index is a lower bound.
Analysis flatRouteWithoutElevation(const std::string &name = "Paseo");

} // namespace torvel::testing
