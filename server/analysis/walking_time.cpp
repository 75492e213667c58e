// SPDX-License-Identifier: MIT
#include "walking_time.h"

#include <algorithm>

namespace torvel {

namespace {

constexpr double kSecondsPerHour = 3600;
constexpr double kFlatMetresPerHour = 4000;
constexpr double kClimbMetresPerHour = 300;
constexpr double kDescentMetresPerHour = 500;

// Upper bounds of the effort levels 1 to 4, in hours.
constexpr double kEffortBoundsH[] = {1, 3, 6, 10};

} // namespace

double walkingTimeS(double lengthM, double climbM, double descentM)
{
    // Worked example: 2000 m with 300 m of climb and no descent gives 0.5 h horizontal and 1 h
    // vertical, so 1 + 0.5 / 2 = 1.25 h, which is 4500 s.
    const double horizontal = lengthM / kFlatMetresPerHour;
    const double vertical = climbM / kClimbMetresPerHour + descentM / kDescentMetresPerHour;
    return (std::max(horizontal, vertical) + std::min(horizontal, vertical) / 2) * kSecondsPerHour;
}

double walkingTimeS(const ElevationBin &bin)
{
    return walkingTimeS(bin.lengthM, bin.climbM(), bin.descentM());
}

double estimatedTimeS(const IndexRating &rating)
{
    double seconds = 0;
    for (const RatedSegment &segment : rating.segments) {
        // A segment without elevation counts only its length on the flat, so its time is a lower
        // bound.
        if (!segment.hasElevation) {
            seconds += walkingTimeS(segment.lengthM, 0, 0);
            continue;
        }
        for (const ElevationBin &bin : segment.bins)
            seconds += walkingTimeS(bin);
    }
    return seconds;
}

int effortLevel(double estimatedS)
{
    // The level counts how many bounds the time strictly exceeds: exactly 3 h (10800 s) exceeds
    // only 1 h and is level 2, while 3 h and one second is level 3.
    int level = 1;
    for (double bound : kEffortBoundsH)
        if (estimatedS > bound * kSecondsPerHour)
            ++level;
    return level;
}

} // namespace torvel
