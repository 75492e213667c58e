// SPDX-License-Identifier: MIT
#pragma once

// Heights from the terrain model put into a track's segments by the service's policy, each
// segment marked with where its heights came from (track.h, ElevationSource).

#include "tile_cache.h"
#include "track.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace torvel {

// Missing: only a segment without elevation by the index's rule (elevation_presence.h) takes
// the model's heights. Always: every segment does, for a track whose own are noisy.
enum class TerrainUse { Missing, Always };

// "missing", "always".
const char *terrainUseKey(TerrainUse use);
std::optional<TerrainUse> terrainUseFromKey(std::string_view key);

// Gives each segment that `use` asks for the model's height at every point, when the model's
// tiles cover every point of it and those heights pass the index's rule; such a segment is
// marked ElevationSource::TerrainModel. Any other segment keeps what it had. A point on a
// void too wide to fill gets no height, and the index fills it along the track like any gap.
// Returns how many segments took the model's heights.
std::size_t applyTerrainModel(Track &track, TileCache &tiles, TerrainUse use);

} // namespace torvel
