// SPDX-License-Identifier: MIT
#pragma once

// A track as the readers give it, and how reading one ends: data only. readTrack
// (read_track.h) fills them; format_key.h names the formats.

#include "track_points.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace torvel {

enum class TrackFormat { Gpx, Tcx, Crs, Plt, Trk, Fit, Kml, Kmz, GeoJson };

// Where a segment's elevations come from: the file's own, or a terrain model's heights put in
// their place (server/terrain).
enum class ElevationSource { Track, TerrainModel };

struct TrackSegment
{
    TrackPoints points; // and their distances along the segment (track_points.h)
    ElevationSource elevationSource = ElevationSource::Track;
    // With TerrainModel: the model's sample spacing in arc-seconds (1 or 3), the coarsest of
    // the tiles the segment crosses.
    int terrainArcSeconds = 0;
};

// A named place the file marks apart from the track (a GPX wpt): a spring, a hut, a pass.
struct Waypoint
{
    double latitude = 0; // degrees, WGS 84
    double longitude = 0; // degrees, WGS 84
    std::optional<double> elevation; // metres; only a plausible one
    std::string name; // UTF-8, one line, at most ReadLimits::maxWaypointNameBytes; may be empty
};

struct Track
{
    std::string name; // UTF-8, as the file names it; may be empty
    TrackFormat format = TrackFormat::Gpx;
    std::vector<TrackSegment> segments;
    std::vector<Waypoint> waypoints; // in the file's order (waypoint_list.h)
};

struct ReadError
{
    // TooManyPoints, TooLong: past ReadLimits' maxPoints, maxLengthKm (or its length for
    // its points).
    // MalformedText: a line of a PLT or TRK file that cannot be read (or is longer than 64 KiB).
    // TooDeep: XML elements nested deeper than the formats ever need (xml_stream.h).
    // Damaged: a binary file (FIT, ZIP, gzip) whose bytes do not make a whole file.
    // TooLarge: a compressed file that decodes to more than ReadLimits' maxDecodedBytes.
    // MalformedJson: a GeoJSON file that is not well-formed JSON.
    enum class Kind {
        None,
        UnknownFormat,
        MalformedXml,
        NoPoints,
        TooManyPoints,
        TooLong,
        OtherDatum,
        Io,
        MalformedText,
        TooDeep,
        Damaged,
        TooLarge,
        MalformedJson
    };
    Kind kind = Kind::None;
    std::string message; // Spanish, one sentence, ready to be shown on the answer page
    long line = 0; // 1-based line of the fault where it has one, else 0
};

struct ReadLimits
{
    std::size_t maxPoints = 5'000'000;
    // The index samples the route every 10 m, so its work grows with the length: a file of
    // points that jump across the globe would otherwise cost without bound. Half the
    // Earth's circumference; reported as TooLong.
    double maxLengthKm = 20'000;
    // Waypoints are extras beside the track: past these the rest are left out, and a name
    // is cut, rather than the file refused.
    std::size_t maxWaypoints = 1000;
    std::size_t maxWaypointNameBytes = 200;
    // What a gzip upload or a KMZ's document may decode to: the service's upload limit (its
    // default, 64 MiB), so that a small compressed file is never decoded past what an upload
    // may be. Reported as TooLarge.
    std::uintmax_t maxDecodedBytes = std::uintmax_t(64) << 20;
    // What a file holds may bound what its rating costs too: beyond lengthFreeKm, a route
    // may be at most lengthPerPointKm longer for each of its points, or 1 000 points spread
    // over 19 000 km would cost as much as a long route of many. No bound unless given (the
    // service gives one for uploads: uploadReadLimits()). Reported as TooLong.
    double lengthFreeKm = std::numeric_limits<double>::infinity();
    double lengthPerPointKm = 0;
};

// The limits of an upload to the service: 1 000 km, and 2 km more for each point.
inline ReadLimits uploadReadLimits()
{
    ReadLimits limits;
    limits.lengthFreeKm = 1'000;
    limits.lengthPerPointKm = 2;
    return limits;
}

struct ReadResult
{
    std::optional<Track> track; // set exactly when error.kind is None
    ReadError error;
};

} // namespace torvel
