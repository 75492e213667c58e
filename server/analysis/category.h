// SPDX-License-Identifier: MIT
#pragma once

// The service's own category of a route, from its index and its length, so that the result
// page and the PDF report can both name it and explain it.
//
// The steepness level comes from the index per kilometre (the index of a flat route equals
// its length): under 1.2 level 0, under 1.5 level 1, under 2.0 level 2, else level 3. The
// length class adds 0 under 15 km, 1 from 15 km, 2 from 30 km. The sum, at most 4 and at most
// the effort level less one (a walk of an hour is no harder than "Fácil"), names the
// category: "Fácil", "Moderada", "Difícil", "Muy difícil", "Extrema".

#include <string>

namespace torvel {

// Expects index >= 0, distanceM >= 0 (a route of no length is "Fácil") and an effort level
// of 1 to 5 (walking_time.h).
std::string categoryFor(double index, double distanceM, int effortLevel);

} // namespace torvel
