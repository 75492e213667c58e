// SPDX-License-Identifier: MIT
#pragma once

// What the service tells about a route: data only. analyseTrack fills it from the index's
// bins (difficulty_index.h): the index and its figures, and the route's details (docs/analysis.md).

#include "track.h"

#include <optional>
#include <string>
#include <string_view>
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

// A stretch of the route that climbs (docs/analysis.md, Climbs): from a low point to the top
// that the route leaves by more than 10 m, gaining 30 m or more at 3 % or more on average.
struct Climb
{
    double startM = 0; // route distance of its foot
    double lengthM = 0;
    double gainM = 0;
    double meanGrade = 0; // gain / length, as a fraction (0.05 for 5 %)
    double maxGrade = 0; // the steepest of its 100 m bins, as a fraction
};

// The bins that start within one kilometre of the route, or the stretch of it that has no
// elevation (docs/analysis.md, Splits per kilometre).
struct Split
{
    double startM = 0; // route distance where its first bin starts
    double endM = 0; // route distance where its last bin ends
    // Empty where (part of) the split has no elevation: then the estimate is a lower bound.
    std::optional<double> gainM;
    std::optional<double> lossM;
    double estimatedS = 0; // DIN 33466 walking time of its bins
    // On the track's clock, where the track has times at both ends: from the split's start
    // to its end, and from the track's first time stamp to the split's end.
    std::optional<double> elapsedS;
    std::optional<double> elapsedAtEndS;
};

// A waypoint of the file near the route (docs/analysis.md, Places along the way).
struct RoutePlace
{
    std::string name; // as the file names it, one line; may be empty
    double latitude = 0;
    double longitude = 0;
    double routeM = 0; // route distance of the route's point nearest to it
    double offRouteM = 0; // how far it lies from that point
    // The waypoint's own, else the profile's at routeM; empty when neither is known.
    std::optional<double> elevationM;
};

// The index, the climbing and the walking time of the route walked the other way round.
struct ReverseFigures
{
    double index = 0;
    std::optional<double> ascentM; // empty without elevation
    std::optional<double> descentM;
    double estimatedTimeS = 0;
    int effortLevel = 1;
};

struct BoundingBox
{
    double minLatitude = 0;
    double minLongitude = 0;
    double maxLatitude = 0;
    double maxLongitude = 0;
};

// A point of the route map's line, in degrees (WGS 84).
struct MapVertex
{
    double latitude = 0;
    double longitude = 0;
    double routeM = 0; // route distance at this vertex
    // Grade band of the line from here to the next vertex, as gradeBands lists them (0 flat,
    // 1-4 climbing, 5-8 descending); kNoGradeBand where the track has no elevation.
    int band = 0;
};

constexpr int kNoGradeBand = -1;

// The line of the route map: each segment apart, simplified to what a page can show.
struct MapPath
{
    double meanLatitude = 0; // of every point of the track: the projection's parallel
    std::vector<std::vector<MapVertex>> segments;
};

// What a walker asks of a route beyond its index (docs/analysis.md), from the same 100 m bins.
struct RouteDetails
{
    // DIN 33466; a lower bound when (part of) the route has no elevation, as the index is.
    double estimatedTimeS = 0;
    bool estimatedTimeIsLowerBound = false;
    int effortLevel = 1; // 1-5, from the estimated time
    std::vector<Climb> climbs; // in route order; none without elevation
    std::vector<Split> splits; // one per kilometre of the route
    BoundingBox bbox; // of every point
    MapPath map;
    ReverseFigures reverse;
    // Moving time / estimated time; empty without times, without any moving time, or when
    // the estimate is only a lower bound.
    std::optional<double> paceVsEstimate;
    std::vector<RoutePlace> places; // the waypoints near the route, in route order
};

// Where the route's heights come from, over its segments that have elevation: the file's own,
// the terrain model's (server/terrain), both, or none at all.
enum class ElevationOrigin { None, Track, TerrainModel, Mixed };

// "none", "track", "terrain_model", "mixed", as analizado.json and the store write them.
const char *elevationOriginKey(ElevationOrigin origin);
std::optional<ElevationOrigin> elevationOriginFromKey(std::string_view key);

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
    // Empty only in an analysis kept before the service computed these figures.
    std::optional<RouteDetails> details;
    // With some heights from the terrain model, its sample spacing in arc-seconds (1 or 3,
    // the coarsest of the segments'); else 0.
    ElevationOrigin elevationOrigin = ElevationOrigin::None;
    int terrainArcSeconds = 0;
};

// Rates a track with the Torvel difficulty index and works out every figure beside it; its
// details are always set. Expects a track with a point (readTrack gives no other).
Analysis analyseTrack(const Track &track);

} // namespace torvel
