// SPDX-License-Identifier: MIT
#include "trackbuilder.h"

namespace torvel {

bool isValidPosition(double latitude, double longitude)
{
    // Written so that NaN fails every comparison and is refused.
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

bool TrackBuilder::add(const TrackPoint &point)
{
    if (!isValidPosition(point.latitude, point.longitude))
        return true;
    if (m_count >= m_maxPoints)
        return false;
    if (m_newSegment || m_segments.empty()) {
        m_segments.emplace_back();
        m_newSegment = false;
    }
    m_segments.back().points.push_back(point);
    ++m_count;
    return true;
}

} // namespace torvel
