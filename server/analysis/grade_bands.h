// SPDX-License-Identifier: MIT
#pragma once

// The grade bands of the route (docs/index.md, Grade bands): which band a 100 m bin falls in and
// the share of the distance in each.

#include "analysis.h"
#include "difficulty_index.h"

#include <vector>

namespace torvel {

constexpr int kGradeBandCount = 9;

// The band of a bin of length lengthM whose elevation changes by dh, as gradeBands lists
// them: 0 flat (under 2 %), 1-4 climbing 2-5, 5-10, 10-20 and 20 % or more, 5-8 descending
// alike; the grade rounded to 0.1 % first, each band holding its lower edge.
int gradeBandIndex(double lengthM, double dh);

// The index gradeBandIndex gives a band of gradeBands' list, from its direction and its edge.
int gradeBandIndex(const GradeBand &band);

// The share of the distance with elevation in each band: flat, then climbing, then
// descending; empty when no segment has elevation.
std::vector<GradeBand> gradeBands(const IndexRating &rating);

} // namespace torvel
