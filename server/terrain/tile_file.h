// SPDX-License-Identifier: MIT
#pragma once

// Reading one tile file, raw or packed: whatever the file holds, the result is a tile or a
// sentence saying what is wrong with the file, never an exception on its content.

#include "hgt_tile.h"
#include "tile_name.h"

#include <filesystem>
#include <memory>
#include <string>

namespace torvel {

struct TileRead
{
    std::shared_ptr<const HgtTile> tile; // none when the file is damaged
    std::string problem; // why not, in English, for the log
};

// Reads the tile of `name` from path. A raw file, or the unpacked file of a .hgt.gz or of the
// entry named for the tile in a .hgt.zip, must hold exactly the bytes of a 1201 or 3601 tile:
// no more is ever unpacked, whatever the packing claims.
TileRead readTileFile(const std::filesystem::path &path, const TileFileName &name);

} // namespace torvel
