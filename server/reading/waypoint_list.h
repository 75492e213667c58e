// SPDX-License-Identifier: MIT
#pragma once

// Collects the waypoints a reader finds: drops those without a valid position, keeps an
// elevation only where it is plausible, makes each name one line of bounded length, and
// keeps no more than the limits allow.

#include "track.h"

#include <string_view>
#include <vector>

namespace torvel {

// name with every control character (tabs and line breaks too) as a space, runs of blanks
// as one, trimmed, and cut at maxBytes on a character boundary. Expects valid UTF-8.
std::string oneLineName(std::string_view name, std::size_t maxBytes);

class WaypointList
{
public:
    explicit WaypointList(const ReadLimits &limits) : m_limits(limits) { }

    // Keeps the waypoint unless its position is not valid or maxWaypoints are kept already.
    void add(Waypoint waypoint);
    // How many more it keeps: a reader that holds places until their name comes (a KML
    // Placemark's, a GeoJSON Feature's) holds no more than this.
    std::size_t room() const { return m_limits.maxWaypoints - m_waypoints.size(); }

    std::vector<Waypoint> take() { return std::move(m_waypoints); }

private:
    ReadLimits m_limits;
    std::vector<Waypoint> m_waypoints;
};

} // namespace torvel
