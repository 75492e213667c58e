// SPDX-License-Identifier: MIT
#pragma once

// One SRTM height tile in memory: side × side heights in metres, rows from north to south and
// columns from west to east, its edges shared with the neighbouring tiles. Heights between
// the samples are bilinear; a void sample is filled from the valid samples around it.

#include "tile_name.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace torvel {

constexpr std::int16_t kHgtVoid = -32768;
constexpr int kHgtSide3ArcSeconds = 1201;
constexpr int kHgtSide1ArcSecond = 3601;
// A void is filled from valid samples on both sides of it, within this many places along its
// row, its column or a diagonal: a void up to 15 samples across (1.4 km of 3 arc-second
// tiles, 460 m of 1 arc-second ones) is filled, a wider one left missing, and the index
// fills the track's points there along the track itself (docs/index.md, Elevation presence).
constexpr int kVoidFillReach = 8;

class HgtTile
{
public:
    // The tile's side for a file of that many bytes (two per sample): 1201 or 3601, else none.
    static std::optional<int> sideForBytes(std::size_t bytes);
    static std::size_t bytesForSide(int side) { return 2 * std::size_t(side) * std::size_t(side); }

    // bytes: the file's big-endian signed 16-bit samples, bytesForSide(side) of them; side 1201
    // or 3601.
    HgtTile(TileKey key, int side, std::string_view bytes);

    TileKey key() const { return m_key; }
    int side() const { return m_side; }
    int arcSeconds() const { return 3600 / (m_side - 1); }
    std::size_t memoryBytes() const { return m_samples.size() * sizeof(std::int16_t); }

    // The height at a point of the tile, bilinear between the four samples around it; none
    // where one of those is a void too wide to fill. A point off the tile is taken at its edge.
    std::optional<double> heightAt(double latitude, double longitude) const;

    // The sample at row (from the north) and column (from the west), a void filled from its
    // neighbours; none for a void too wide to fill. Expects both within 0..side-1.
    std::optional<double> sample(int row, int column) const;

private:
    std::optional<double> valid(int row, int column) const;
    std::optional<double> filled(int row, int column) const;
    // The nearest valid sample from (row, column) in steps of (dr, dc): its height and how
    // many steps away it is.
    std::optional<std::pair<double, int>> nearestValid(int row, int column, int dr, int dc) const;

    TileKey m_key;
    int m_side;
    std::vector<std::int16_t> m_samples;
};

} // namespace torvel
