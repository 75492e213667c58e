// SPDX-License-Identifier: MIT
#pragma once

// The background map's tile server as the operator names it on the command line (--tiles,
// --tiles-attribution): what the result page may hand to a browser.

#include "map_tiles.h"

#include <cstddef>
#include <string>

namespace torvel {

// Bounds of the two texts: a tile address is a line of a configuration, an attribution a
// sentence; either goes into every result page.
constexpr std::size_t kMaxTilesTemplateBytes = 1024;
constexpr std::size_t kMaxTilesAttributionBytes = 300;

// Why the template is not an XYZ tile address a page can use, or "" when it is one: http://
// or https://, with {z}, {x} and {y}, in printable ASCII without blanks, quotes, angle
// brackets or backslashes, at most kMaxTilesTemplateBytes.
std::string tilesTemplateError(const std::string &urlTemplate);

// Why the attribution cannot be shown, or "" when it can: valid UTF-8 without control
// characters, at most kMaxTilesAttributionBytes.
std::string tilesAttributionError(const std::string &attribution);

// Takes --tiles or --tiles-attribution (name) with its value into tiles; the error for the
// command line ("--tiles must hold {z}"), or "" when the value is good.
std::string setTilesOption(const std::string &name, const std::string &value, MapTiles &tiles);

// Once every option is read: an attribution without tiles is an error; else "".
std::string tilesOptionsError(const MapTiles &tiles);

} // namespace torvel
