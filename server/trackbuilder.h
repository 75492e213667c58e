// SPDX-License-Identifier: MIT
#pragma once

// Collects the points a reader finds into segments: drops points without a valid position,
// never keeps an empty segment, and stops at the point limit.

#include "track.h"

#include <cstddef>
#include <vector>

namespace torvel {

// True for a latitude within ±90 and a longitude within ±180 (NaN is not valid).
bool isValidPosition(double latitude, double longitude);

class TrackBuilder
{
public:
    explicit TrackBuilder(std::size_t maxPoints) : m_maxPoints(maxPoints) { }

    // The next point kept begins a new segment.
    void startSegment() { m_newSegment = true; }

    // Keeps point when its position is valid. Returns false, keeping nothing, once more than
    // maxPoints points would be kept.
    bool add(const TrackPoint &point);

    std::size_t pointCount() const { return m_count; }
    std::vector<TrackSegment> takeSegments() { return std::move(m_segments); }

private:
    std::size_t m_maxPoints;
    std::size_t m_count = 0;
    bool m_newSegment = true;
    std::vector<TrackSegment> m_segments;
};

} // namespace torvel
