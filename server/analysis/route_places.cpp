// SPDX-License-Identifier: MIT
#include "route_places.h"

#include "great_circle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace torvel {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
constexpr double kMetresPerDegree = kEarthRadiusM * kRadiansPerDegree;
// Points looked at together: a chunk whose box lies far from a waypoint is passed over
// whole, so that a thousand waypoints cost little more than one pass over the track.
constexpr std::size_t kChunkPoints = 32;

struct Box
{
    double south, west, north, east;
};

struct Nearest
{
    double offRouteM = std::numeric_limits<double>::infinity();
    double routeM = 0;
};

// The waypoint's nearest point on the line from a to b, in a plane about the waypoint (the
// scale is true there, and 200 m is too short for the Earth's curve to tell).
void nearestOnEdge(const Waypoint &w, const TrackPoint &a, const TrackPoint &b, double routeA,
                   double routeB, Nearest &best)
{
    const double xScale = kMetresPerDegree * std::cos(w.latitude * kRadiansPerDegree);
    const double ax = (a.longitude - w.longitude) * xScale,
                 ay = (a.latitude - w.latitude) * kMetresPerDegree;
    const double bx = (b.longitude - w.longitude) * xScale,
                 by = (b.latitude - w.latitude) * kMetresPerDegree;
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0) : 0.0;
    const double off = std::hypot(ax + t * dx, ay + t * dy);
    if (off < best.offRouteM)
        best = {off, routeA + t * (routeB - routeA)};
}

// The profile's elevation at route distance x, linear between its points.
std::optional<double> elevationAt(const std::vector<std::pair<double, double>> &profile, double x)
{
    if (profile.empty())
        return std::nullopt;
    const auto after = std::lower_bound(profile.begin(), profile.end(), x,
                                        [](const auto &p, double d) { return p.first < d; });
    if (after == profile.begin())
        return profile.front().second;
    if (after == profile.end())
        return profile.back().second;
    const auto before = after - 1;
    const double span = after->first - before->first;
    const double w = span > 0 ? (x - before->first) / span : 1.0;
    return before->second + (after->second - before->second) * w;
}

} // namespace

std::vector<RoutePlace> routePlaces(const Track &track, const IndexRating &rating,
                                    const std::vector<std::pair<double, double>> *profile)
{
    if (track.waypoints.empty())
        return {};
    // Each chunk's box holds the points of its edges: its own and the next chunk's first.
    struct Chunk
    {
        std::size_t segment, first, last; // points first..last, last inclusive
        double offsetM; // route distance of the segment's start
        Box box;
    };
    std::vector<Chunk> chunks;
    double offset = 0;
    for (std::size_t s = 0; s < track.segments.size(); ++s) {
        const auto &points = track.segments[s].points;
        for (std::size_t first = 0; first < points.size(); first += kChunkPoints) {
            const std::size_t last = std::min(first + kChunkPoints, points.size() - 1);
            Box box {90, 180, -90, -180};
            for (std::size_t i = first; i <= last; ++i) {
                box.south = std::min(box.south, points[i].latitude);
                box.north = std::max(box.north, points[i].latitude);
                box.west = std::min(box.west, points[i].longitude);
                box.east = std::max(box.east, points[i].longitude);
            }
            chunks.push_back({s, first, last, offset, box});
        }
        offset += rating.segments[s].lengthM;
    }

    std::vector<RoutePlace> places;
    for (const Waypoint &w : track.waypoints) {
        const double nearLat = kPlaceNearRouteM / kMetresPerDegree;
        const double cosLat = std::cos(w.latitude * kRadiansPerDegree);
        // Near the poles a degree of longitude is no distance: every longitude is near.
        const double nearLon = cosLat > 1e-6 ? nearLat / cosLat : 360;
        Nearest best;
        for (const Chunk &c : chunks) {
            if (w.latitude < c.box.south - nearLat || w.latitude > c.box.north + nearLat
                || w.longitude < c.box.west - nearLon || w.longitude > c.box.east + nearLon)
                continue;
            const auto &points = track.segments[c.segment].points;
            const auto &d = points.distancesM();
            if (c.first == c.last)
                nearestOnEdge(w, points[c.first], points[c.first], c.offsetM + d[c.first],
                              c.offsetM + d[c.first], best);
            for (std::size_t i = c.first; i < c.last; ++i)
                nearestOnEdge(w, points[i], points[i + 1], c.offsetM + d[i], c.offsetM + d[i + 1],
                              best);
        }
        if (best.offRouteM > kPlaceNearRouteM)
            continue;
        RoutePlace place {w.name,      w.latitude,     w.longitude,
                          best.routeM, best.offRouteM, w.elevation};
        if (!place.elevationM && profile)
            place.elevationM = elevationAt(*profile, best.routeM);
        places.push_back(std::move(place));
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const RoutePlace &a, const RoutePlace &b) { return a.routeM < b.routeM; });
    return places;
}

} // namespace torvel
