// SPDX-License-Identifier: MIT
#pragma once

// The index's rule for when a segment has elevation (docs/index.md, Elevation presence): in
// the track model, since the rating and the terrain model that fills segments both apply it.

#include "track.h"

namespace torvel {

// A segment has elevation unless fewer than 2 points, or fewer than half of them, have one,
// or every elevation is exactly 0.
bool hasElevation(const TrackSegment &segment);

} // namespace torvel
