// SPDX-License-Identifier: MIT
#include "format_key.h"

namespace torvel {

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
    }
    return "gpx";
}

std::optional<TrackFormat> formatFromKey(std::string_view key)
{
    for (TrackFormat f : {TrackFormat::Gpx, TrackFormat::Tcx, TrackFormat::Crs, TrackFormat::Plt,
                          TrackFormat::Trk}) {
        if (key == formatKey(f))
            return f;
    }
    return std::nullopt;
}

} // namespace torvel
