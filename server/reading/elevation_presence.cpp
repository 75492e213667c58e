// SPDX-License-Identifier: MIT
#include "elevation_presence.h"

namespace torvel {

bool hasElevation(const TrackSegment &segment)
{
    std::size_t count = 0;
    bool nonZero = false;
    for (std::size_t i = 0; i < segment.points.size(); ++i) {
        if (const std::optional<double> elevation = segment.points.elevation(i)) {
            ++count;
            nonZero = nonZero || *elevation != 0.0;
        }
    }
    // With 11 points, 5 elevations fail since 2·5 = 10 < 11; 6 pass only if at least one is not
    // exactly 0.
    return count >= 2 && 2 * count >= segment.points.size() && nonZero;
}

} // namespace torvel
