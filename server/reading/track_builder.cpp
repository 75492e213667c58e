// SPDX-License-Identifier: MIT
#include "track_builder.h"

#include "read_errors.h"

#include <algorithm>

namespace torvel {

bool isValidPosition(double latitude, double longitude)
{
    // Written so that NaN fails every comparison and is refused.
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

bool isPlausibleElevation(double metres)
{
    return metres >= kLowestElevationM && metres <= kHighestElevationM;
}

bool TrackBuilder::add(const TrackPoint &point)
{
    if (!isValidPosition(point.latitude, point.longitude))
        return true;
    if (m_count >= m_limits.maxPoints)
        return false;
    if (m_newSegment || m_segments.empty()) {
        endSegment();
        m_segments.emplace_back();
        const std::size_t most = std::min(m_expectedPoints, m_limits.maxPoints);
        if (most > m_count)
            m_segments.back().points.reserve(most - m_count);
        m_newSegment = false;
    }
    // The segment measures the leg as it keeps the point: the rating reads the same distance.
    // The point is read field by field, not copied: the reader has just written it, and a
    // copy in 16-byte halves would wait for those writes to land.
    TrackPoints &points = m_segments.back().points;
    if (!point.elevation || isPlausibleElevation(*point.elevation))
        m_lengthM += points.append(point);
    else
        m_lengthM += points.append({point.latitude, point.longitude, std::nullopt, point.time});
    const double allowedKm
        = m_limits.lengthFreeKm + m_limits.lengthPerPointKm * double(m_count + 1);
    m_tooSparse = m_lengthM > allowedKm * 1000.0;
    if (m_lengthM > m_limits.maxLengthKm * 1000.0 || m_tooSparse) {
        points.pop_back();
        m_tooLong = true;
        return false;
    }
    ++m_count;
    return true;
}

void TrackBuilder::endSegment()
{
    // Eight times too large: the estimate was far off for this segment (a short one before
    // others), and cutting it costs a copy of its few points.
    if (!m_segments.empty()) {
        auto &points = m_segments.back().points;
        if (points.capacity() > 8 * points.size() + 64)
            points.shrink_to_fit();
    }
}

std::vector<TrackSegment> TrackBuilder::takeSegments()
{
    endSegment();
    return std::move(m_segments);
}

ReadError TrackBuilder::limitError() const
{
    if (m_tooLong && m_tooSparse && m_lengthM <= m_limits.maxLengthKm * 1000.0)
        return tooSparseError(m_limits.lengthFreeKm, m_limits.lengthPerPointKm);
    return m_tooLong ? tooLongError(m_limits.maxLengthKm) : tooManyPointsError(m_limits.maxPoints);
}

} // namespace torvel
