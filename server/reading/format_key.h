// SPDX-License-Identifier: MIT
#pragma once

// The formats' stable names, as the JSON of an analysis and the store write them.

#include "track.h"

#include <optional>
#include <string_view>

namespace torvel {

// "gpx", "tcx", "crs", "plt", "trk", "fit", "kml", "kmz" or "geojson".
const char *formatKey(TrackFormat format);

// The format formatKey names key; nothing for any other text.
std::optional<TrackFormat> formatFromKey(std::string_view key);

} // namespace torvel
