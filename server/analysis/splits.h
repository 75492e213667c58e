// SPDX-License-Identifier: MIT
#pragma once

// The splits per kilometre of a rated route (docs/analysis.md, Splits per kilometre): each 100 m
// bin goes to the route kilometre in which it starts.

#include "analysis.h"
#include "difficulty_index.h"
#include "track.h"

#include <vector>

namespace torvel {

// One split per kilometre that holds a bin, in route order; none without elevation. Their
// gains, losses and times add up to the route's ascent, descent and estimated time (over the
// segments with elevation). A split's elapsed time is read off the track's clock, linearly
// along the distance between the timed points about its end, when track has times (two
// points with different ones) and the segment where the split ends has some; rating must be
// rateTrack(track).
std::vector<Split> kilometreSplits(const Track &track, const IndexRating &rating);

} // namespace torvel
