// SPDX-License-Identifier: MIT
#include "format_key.h"

namespace torvel {

// The switch names every enumerator, so a format listed there always gets its own key.
const char *formatKey(TrackFormat format)
{
    switch (format) {
    case TrackFormat::Gpx:
        return "gpx";
    case TrackFormat::Tcx:
        return "tcx";
    case TrackFormat::Crs:
        return "crs";
    case TrackFormat::Plt:
        return "plt";
    case TrackFormat::Trk:
        return "trk";
    case TrackFormat::Fit:
        return "fit";
    case TrackFormat::Kml:
        return "kml";
    case TrackFormat::Kmz:
        return "kmz";
    case TrackFormat::GeoJson:
        return "geojson";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer, which is
    // named "gpx".
    return "gpx";
}

std::optional<TrackFormat> formatFromKey(std::string_view key)
{
    // Tries each format's key in turn, so formatFromKey(formatKey(f)) gives back f. Matching is
    // exact and case-sensitive: "GPX" or " gpx" gives nothing.
    for (TrackFormat f :
         {TrackFormat::Gpx, TrackFormat::Tcx, TrackFormat::Crs, TrackFormat::Plt, TrackFormat::Trk,
          TrackFormat::Fit, TrackFormat::Kml, TrackFormat::Kmz, TrackFormat::GeoJson}) {
        if (key == formatKey(f))
            return f;
    }
    return std::nullopt;
}

} // namespace torvel
