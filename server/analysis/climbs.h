// SPDX-License-Identifier: MIT
#pragma once

// The climbs of a rated route (docs/analysis.md, Climbs), found on the 100 m bins' boundaries
// of each segment: a climb runs from a low point to a top that the route then leaves by
// more than 10 m, and counts when it gains 30 m or more at a mean grade of 3 % or more.

#include "analysis.h"
#include "difficulty_index.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace torvel {

constexpr double kClimbEndDropM = 10;
constexpr double kClimbMinGainM = 30;
constexpr double kClimbMinMeanGrade = 0.03;

// The climbs in route order; none without elevation. Climbs never overlap and lie within
// the route.
std::vector<Climb> findClimbs(const IndexRating &rating);

// The steepest climb: the one of the greatest mean grade (the first of equals, so that a
// short steep ramp inside a long climb does not outrank a climb that is steep throughout);
// none for an empty list.
std::optional<std::size_t> steepestClimb(const std::vector<Climb> &climbs);

// The climbs a page lists when it cannot list them all: the steepest and the greatest by
// gain, at most `most` of them, as indices into climbs in route order.
std::vector<std::size_t> listedClimbs(const std::vector<Climb> &climbs, std::size_t most);

} // namespace torvel
