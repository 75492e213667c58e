// SPDX-License-Identifier: MIT
#pragma once

// The splits per kilometre of a rated route (docs/analysis.md, Splits per kilometre): each 100 m
// bin, or each stretch without elevation, goes to the route kilometre in which it starts.

#include "analysis.h"
#include "difficulty_index.h"
#include "track.h"

#include <vector>

namespace torvel {

// One split per kilometre of the route, in route order. Their gains, losses and times add up
// to the route's ascent, descent and estimated time; a stretch without elevation counts its
// length at 4 km/h and leaves its split's gain and loss unknown. Where the track has times
// (two points with different ones), a split's elapsed time is read off the track's clock at
// its start and at its end, linearly along the distance between the timed points about each,
// when the segments there have some; rating must be rateTrack(track).
std::vector<Split> kilometreSplits(const Track &track, const IndexRating &rating);

} // namespace torvel
