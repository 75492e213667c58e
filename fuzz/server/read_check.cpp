// SPDX-License-Identifier: MIT
#include "read_check.h"

#include "fuzz_support.h"
#include "text_fields.h"
#include "track_builder.h"

#include <cmath>

namespace torvel::fuzzing {

void checkReadResult(const ReadResult &result, const ReadLimits &limits, bool pointsRequired)
{
    // A track comes with no error at all, and an error comes with no track.
    FUZZ_CHECK(result.track.has_value() == (result.error.kind == ReadError::Kind::None));
    if (!result.track) {
        FUZZ_CHECK(!result.error.message.empty());
        FUZZ_CHECK(isValidUtf8(result.error.message));
        // An error's line is never negative.
        FUZZ_CHECK(result.error.line >= 0);
        return;
    }
    const Track &track = *result.track;
    FUZZ_CHECK(isValidUtf8(track.name));
    // Summed over all segments, so maxPoints limits the whole track and not each segment.
    std::size_t points = 0;
    for (const TrackSegment &segment : track.segments) {
        // Empty segments are refused either way, so a track with no points passes only with no
        // segments and pointsRequired false.
        FUZZ_CHECK(!segment.points.empty());
        for (const TrackPoint &p : segment.points) {
            FUZZ_CHECK(isValidPosition(p.latitude, p.longitude));
            FUZZ_CHECK(!p.elevation || isPlausibleElevation(*p.elevation));
            FUZZ_CHECK(!p.time || std::isfinite(*p.time));
        }
        points += segment.points.size();
    }
    FUZZ_CHECK(points <= limits.maxPoints);
    FUZZ_CHECK(!pointsRequired || points > 0);
    FUZZ_CHECK(track.waypoints.size() <= limits.maxWaypoints);
    for (const Waypoint &w : track.waypoints) {
        FUZZ_CHECK(isValidPosition(w.latitude, w.longitude));
        FUZZ_CHECK(!w.elevation || isPlausibleElevation(*w.elevation));
        FUZZ_CHECK(w.name.size() <= limits.maxWaypointNameBytes);
        FUZZ_CHECK(isValidUtf8(w.name));
    }
}

} // namespace torvel::fuzzing
