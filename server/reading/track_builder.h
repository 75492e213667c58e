// SPDX-License-Identifier: MIT
#pragma once

// Collects the points a reader finds into segments: drops points without a valid position,
// keeps an elevation only where it is plausible, never keeps an empty segment, and stops at
// the point limit.

#include "track.h"

#include <cstddef>
#include <vector>

namespace torvel {

// True for a latitude within ±90 and a longitude within ±180 (NaN is not valid).
bool isValidPosition(double latitude, double longitude);

// True for an elevation from kLowestElevationM to kHighestElevationM: below the Dead Sea's
// shore (-430 m) and above Everest (8849 m) no one walks. A file can claim ±1e308, which
// would make every figure of the route infinite or NaN.
constexpr double kLowestElevationM = -500;
constexpr double kHighestElevationM = 9000;
bool isPlausibleElevation(double metres);

class TrackBuilder
{
public:
    // expectedPoints: how many points the file may hold, from its size; 0 when unknown. The
    // points' list is reserved for them once rather than grown point by point, which copies
    // a list of a million points many times over; a list left far larger than its points
    // (a short segment before others) is cut down when its segment ends.
    explicit TrackBuilder(const ReadLimits &limits, std::size_t expectedPoints = 0)
        : m_limits(limits), m_expectedPoints(expectedPoints)
    { }

    // The next point kept begins a new segment.
    void startSegment() { m_newSegment = true; }

    // Keeps point when its position is valid, without its elevation when that is not
    // plausible. Returns false, keeping nothing, once more than the limits' points, or a
    // longer route than their length (or than its points allow), would be kept.
    bool add(const TrackPoint &point);

    // After add() returned false: which limit was passed, ready to report.
    ReadError limitError() const;

    std::size_t pointCount() const { return m_count; }
    std::vector<TrackSegment> takeSegments();

private:
    void endSegment();

    ReadLimits m_limits;
    std::size_t m_expectedPoints;
    std::size_t m_count = 0;
    double m_lengthM = 0;
    bool m_tooLong = false;
    bool m_tooSparse = false; // longer than its points allow
    bool m_newSegment = true;
    std::vector<TrackSegment> m_segments;
};

} // namespace torvel
