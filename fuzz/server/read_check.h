// SPDX-License-Identifier: MIT
#pragma once

// What every way of reading a track promises (track.h, read_track.h, format_reader.h),
// checked on a fuzz target's result: aborts on the first promise broken.

#include "track.h"

namespace torvel::fuzzing {

// A track exactly when there is no error; an error with a message of valid UTF-8; a track of
// non-empty segments of valid positions with plausible elevations, finite times, no more points
// than the limits allow, a name of valid UTF-8; waypoints as waypoint_list.h keeps them.
// pointsRequired: readTrack's promise of at least one point (a format's reader may give a
// track without any).
void checkReadResult(const ReadResult &result, const ReadLimits &limits, bool pointsRequired);

} // namespace torvel::fuzzing
