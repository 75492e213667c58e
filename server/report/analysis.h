// SPDX-License-Identifier: MIT
#pragma once

#include "track.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvel {

struct GradeBand
{
    enum class Direction { Flat, Up, Down };
    Direction direction = Direction::Flat;
    double fromPct = 0;
    std::optional<double> toPct; // empty for the open top band
    double sharePct = 0; // share of the route's distance, 0..100
};

// "flat", "up" or "down".
const char *directionKey(GradeBand::Direction direction);

struct Analysis
{
    std::string name;
    TrackFormat format = TrackFormat::Gpx;
    std::size_t points = 0;
    std::size_t segments = 0;
    double distanceM = 0;
    std::optional<double> ascentM; // empty without elevation
    std::optional<double> descentM;
    // Lowest and highest of the filtered elevation (the curve the ascent and the profile come
    // from), so that a GPS spike never shows as the route's top.
    std::optional<double> minElevationM;
    std::optional<double> maxElevationM;
    double index = 0; // the Torvel index, full precision
    bool indexIsLowerBound = false; // true when (part of) the route has no elevation
    std::string category; // Spanish, from the index and the length class (category.h)
    // Elapsed: the last time stamp minus the first. Moving: the sum of the intervals between
    // consecutive timed points of a segment covered at 0.5 m/s (1.8 km/h) or more, along the
    // track. Both empty unless two points carry different times.
    std::optional<double> elapsedS;
    std::optional<double> movingS;
    // Flat (|grade| < 2 %), then up and down apart: 2-5, 5-10, 10-20, 20 or more, each band
    // holding its lower edge; a bin's grade is rounded to 0.1 % first. Shares are of the
    // distance that has elevation; the list is empty without elevation.
    std::vector<GradeBand> gradeBands;
    // [distance from the route's start, filtered elevation] at each segment's start and at
    // every 100 m bin end (distance counted over all segments); empty without elevation.
    std::optional<std::vector<std::pair<double, double>>> profile;
};

// Rates a track with the Torvel difficulty index.
Analysis analyseTrack(const Track &track);

} // namespace torvel
