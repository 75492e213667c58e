// SPDX-License-Identifier: MIT
#include "track_points.h"

#include <stdexcept>

namespace torvel {

TrackPoint TrackPoints::at(std::size_t i) const
{
    if (i >= size())
        throw std::out_of_range("TrackPoints::at");
    return (*this)[i];
}

double TrackPoints::append(const TrackPoint &point)
{
    const GreatCirclePoint next = greatCirclePoint(point.latitude, point.longitude);
    const double leg = m_points.empty() ? 0.0 : haversineM(m_last, next);
    m_distances.push_back(m_points.empty() ? 0.0 : m_distances.back() + leg);
    // Written in place: a point built aside and copied in would be read back in 16-byte
    // halves just after its 8-byte writes, which stalls.
    Stored &stored = m_points.emplace_back();
    stored.latitude = point.latitude;
    stored.longitude = point.longitude;
    stored.elevation = point.elevation.value_or(NAN);
    stored.time = point.time.value_or(NAN);
    m_last = next;
    return leg;
}

void TrackPoints::pop_back()
{
    m_points.pop_back();
    m_distances.pop_back();
    if (!m_points.empty())
        m_last = greatCirclePoint(m_points.back().latitude, m_points.back().longitude);
}

void TrackPoints::reserve(std::size_t count)
{
    m_points.reserve(count);
    m_distances.reserve(count);
}

void TrackPoints::shrink_to_fit()
{
    m_points.shrink_to_fit();
    m_distances.shrink_to_fit();
}

} // namespace torvel
