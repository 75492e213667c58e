// SPDX-License-Identifier: MIT
#pragma once

// SRTM tiles made from known surfaces, so that the heights a route takes from them can be
// checked against the surface itself. Never downloaded: every test writes the tiles it reads.

#include "tile_name.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvel::test {

// The height of a surface at a point in degrees; none for a void.
using Surface = std::function<std::optional<double>(double latitude, double longitude)>;

// Writes tile `key` with side × side samples (1201 or 3601) of surface, rounded to whole
// metres, into folder under its own name in `packing` (lower case when asked); returns its path.
std::filesystem::path writeTile(const std::filesystem::path &folder, TileKey key, int side,
                                const Surface &surface, TilePacking packing = TilePacking::Raw,
                                bool lowerCase = false);

// The bytes of tile `key` as an HGT file holds them.
std::string tileBytes(TileKey key, int side, const Surface &surface);

// A zip archive of entries, each a name (a path in the archive) and its bytes.
void writeZip(const std::filesystem::path &path,
              const std::vector<std::pair<std::string, std::string>> &entries);

// The metres of a degree of latitude on the index's sphere (docs/index.md, Distance).
double metresPerDegree();

// A plane that rises northwards at grade (0.05 for 5 %) from `base` metres at 45° N.
Surface northwardPlane(double grade, double base = 200);

// A plane whose every sample of a tile of that side is a whole number of metres: up
// `perRow` metres per sample northwards and `perColumn` per sample eastwards, from 200 m at
// 45° N 7° E.
Surface gridPlane(int side, double perRow, double perColumn = 0);

} // namespace torvel::test
