// SPDX-License-Identifier: MIT
#include "elevation_presence.h"

namespace torvel {

bool hasElevation(const TrackSegment &segment)
{
    std::size_t count = 0;
    bool nonZero = false;
    for (const TrackPoint &p : segment.points) {
        if (p.elevation) {
            ++count;
            nonZero = nonZero || *p.elevation != 0.0;
        }
    }
    return count >= 2 && 2 * count >= segment.points.size() && nonZero;
}

} // namespace torvel
