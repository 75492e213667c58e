// SPDX-License-Identifier: MIT
#pragma once

// Synthetic routes for the index tests: points every step metres due north, so that the
// distance between them is exact and the elevation is whatever the test asks for.

#include "great_circle.h"
#include "track.h"

#include <cmath>
#include <functional>
#include <optional>

namespace torvel::testing {

// count points, step metres apart, heading due north from 45° N 7° E; elevationAt(s) gives
// the elevation at distance s (empty for none), times one per step seconds when timed.
inline TrackSegment northward(std::size_t count, double step,
                              const std::function<std::optional<double>(double)> &elevationAt,
                              bool timed = false)
{
    constexpr double kPi = 3.14159265358979323846;
    TrackSegment segment;
    segment.points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        double s = double(i) * step;
        TrackPoint p;
        p.latitude = 45.0 + s / kEarthRadiusM * 180.0 / kPi;
        p.longitude = 7.0;
        p.elevation = elevationAt(s);
        if (timed)
            p.time = 1781422200.0 + double(i) * step;
        segment.points.push_back(p);
    }
    return segment;
}

// segment with each point changed by change (moved, given a height): a new list of points,
// so that their distances follow the positions.
template<typename Change> TrackSegment withEachPoint(const TrackSegment &segment, Change change)
{
    TrackSegment changed = segment;
    changed.points = {};
    for (TrackPoint p : segment.points) {
        change(p);
        changed.points.push_back(p);
    }
    return changed;
}

// A route climbing steadily at grade (0.05 for 5 %) from 200 m, points every 10 m.
inline Track steadyRoute(double lengthM, double grade, bool withElevation = true)
{
    Track track;
    auto count = std::size_t(std::llround(lengthM / 10.0)) + 1;
    track.segments.push_back(northward(count, 10.0, [&](double s) -> std::optional<double> {
        if (!withElevation)
            return std::nullopt;
        return 200.0 + grade * s;
    }));
    return track;
}

// A route with hills and a GPS spike every 1400 m, points every 7 m: scale raises or lowers
// every hill alike.
inline Track hillyRoute(double scale = 1.0, double lengthM = 6000, bool timed = false)
{
    Track track;
    auto count = std::size_t(lengthM / 7.0) + 1;
    track.segments.push_back(northward(
        count, 7.0,
        [&](double s) -> std::optional<double> {
            double z = 800 + scale * (120 * std::sin(s / 900) + 35 * std::sin(s / 130));
            if (std::fmod(s, 1400) < 7)
                z += 40; // a GPS spike
            return z;
        },
        timed));
    return track;
}

} // namespace torvel::testing
