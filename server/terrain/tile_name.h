// SPDX-License-Identifier: MIT
#pragma once

// The names of SRTM height tiles: a tile is named for its south-west corner, "N45E007"
// covering 45-46° N and 7-8° E, in a file "N45E007.hgt", or packed as ".hgt.zip" or ".hgt.gz".

#include <optional>
#include <string>
#include <string_view>

namespace torvel {

struct TileKey
{
    int south = 0; // whole degrees, -90..89
    int west = 0; // whole degrees, -180..179
    bool operator<(const TileKey &other) const
    {
        return south != other.south ? south < other.south : west < other.west;
    }
    bool operator==(const TileKey &other) const
    {
        return south == other.south && west == other.west;
    }
};

// The tile that holds a point: the floors of its latitude and longitude; longitude 180 is
// -180's. Expects a valid position.
TileKey tileKeyAt(double latitude, double longitude);

// "N45E007" for {45, 7}, "S01W001" for {-1, -1}.
std::string tileName(TileKey key);

enum class TilePacking { Raw, Zip, Gzip };

struct TileFileName
{
    TileKey key;
    TilePacking packing = TilePacking::Raw;
};

// The tile a file name stands for, in upper or lower case ("N45E007.hgt", "n45e007.hgt.zip",
// "S12W077.HGT.gz", NASA's "N45E007.SRTMGL1.hgt.zip"); nothing for any other name, or a
// corner outside the globe.
std::optional<TileFileName> parseTileFileName(std::string_view name);

} // namespace torvel
