// SPDX-License-Identifier: MIT
#pragma once

// The estimated walking time of DIN 33466, the German standard the Alpine clubs sign their
// paths with: 4 km/h on the flat, 300 m/h climbing, 500 m/h descending, and the smaller of
// the horizontal and the vertical time counts half. No pauses.

#include "difficulty_index.h"

namespace torvel {

// Seconds to walk lengthM that climb climbM and descend descentM in all.
double walkingTimeS(double lengthM, double climbM, double descentM);

// Seconds for a 100 m bin of the index.
double walkingTimeS(const ElevationBin &bin);

// The route's estimated time: the sum over the bins of every segment, and 4 km/h over the
// segments without elevation (then a lower bound, as the rating says).
double estimatedTimeS(const IndexRating &rating);

// The effort level of an estimated time: 1 up to 1 h, 2 up to 3 h, 3 up to 6 h, 4 up to 10 h,
// 5 beyond; each bound belongs to the lower level.
int effortLevel(double estimatedS);

} // namespace torvel
