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
    double sharePct = 0;         // share of the route's distance, 0..100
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
    std::optional<double> ascentM;        // empty without elevation
    std::optional<double> descentM;
    std::optional<double> minElevationM;
    std::optional<double> maxElevationM;
    double index = 0;                     // the Torvel index, full precision
    bool indexIsLowerBound = false;       // true without elevation
    std::string category;                 // Spanish, from the index and the length class
    std::optional<double> elapsedS;       // empty without times
    std::optional<double> movingS;
    std::vector<GradeBand> gradeBands;
    // [distance from the route's start, filtered elevation] at every 100 m bin end
    // (distance counted over all segments); empty without elevation.
    std::optional<std::vector<std::pair<double, double>>> profile;
};

// Rates a track with the Torvel difficulty index.
Analysis analyseTrack(const Track &track);

} // namespace torvel
