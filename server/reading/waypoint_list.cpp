// SPDX-License-Identifier: MIT
#include "waypoint_list.h"

#include "track_builder.h"

namespace torvel {

std::string oneLineName(std::string_view name, std::size_t maxBytes)
{
    std::string line;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes, DEL and spaces count as blanks. A blank adds one space only after a
        // non-blank, so leading blanks vanish and runs collapse.
        const bool blank = u < 0x20 || u == 0x7f || c == ' ';
        if (blank) {
            if (!line.empty() && line.back() != ' ')
                line.push_back(' ');
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (line.size() > maxBytes) {
        std::size_t cut = maxBytes;
        // Steps back while line[cut] is a UTF-8 continuation byte. With maxBytes 5 and "abcdé",
        // where é takes bytes 4 and 5, cut ends at 4 and gives "abcd".
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
    }
    return line;
}

void WaypointList::add(Waypoint waypoint)
{
    // Waypoints past maxWaypoints or with an invalid position are dropped silently, but an
    // implausible elevation clears only the elevation.
    if (m_waypoints.size() >= m_limits.maxWaypoints
        || !isValidPosition(waypoint.latitude, waypoint.longitude))
        return;
    if (waypoint.elevation && !isPlausibleElevation(*waypoint.elevation))
        waypoint.elevation.reset();
    waypoint.name = oneLineName(waypoint.name, m_limits.maxWaypointNameBytes);
    m_waypoints.push_back(std::move(waypoint));
}

} // namespace torvel
