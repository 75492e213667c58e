// SPDX-License-Identifier: MIT
#include "apply_terrain.h"

#include "elevation_presence.h"

#include <algorithm>
#include <array>
#include <vector>

namespace torvel {
namespace {

// The cache asked once per tile rather than once per point: the tiles a walk used last, a
// tile the folder lacks among them (a route that follows a corner of four tiles keeps them all).
class TileWalk
{
public:
    explicit TileWalk(TileCache &tiles) : m_tiles(tiles) { }

    // The tile at key; none where the model has none.
    const HgtTile *at(TileKey key)
    {
        for (const Slot &slot : m_recent) {
            if (slot.key && *slot.key == key)
                return slot.tile.get();
        }
        m_next = (m_next + 1) % m_recent.size();
        m_recent[m_next] = {key, m_tiles.tile(key)};
        return m_recent[m_next].tile.get();
    }

private:
    struct Slot
    {
        std::optional<TileKey> key;
        std::shared_ptr<const HgtTile> tile;
    };

    TileCache &m_tiles;
    std::array<Slot, 4> m_recent {};
    std::size_t m_next = 0;
};

// The tile that holds a point or, for a point on the south or west edge of a tile the folder
// lacks, the neighbour that shares that edge (a route that ends on 46° N over N45E007 alone).
const HgtTile *tileAt(TileWalk &walk, double latitude, double longitude)
{
    const TileKey key = tileKeyAt(latitude, longitude);
    if (const HgtTile *tile = walk.at(key))
        return tile;
    const bool southEdge = latitude == key.south && key.south > -90;
    const bool westEdge = longitude == key.west;
    const int west = key.west == -180 ? 179 : key.west - 1;
    const HgtTile *tile = nullptr;
    if (southEdge)
        tile = walk.at({key.south - 1, key.west});
    if (!tile && westEdge)
        tile = walk.at({key.south, west});
    if (!tile && southEdge && westEdge)
        tile = walk.at({key.south - 1, west});
    return tile;
}

// The points' own elevations put back, as many as before holds.
void putBack(TrackSegment &segment, const std::vector<std::optional<double>> &before)
{
    for (std::size_t i = 0; i < before.size(); ++i)
        segment.points.setElevation(i, before[i]);
}

// Puts the model's height at every point of segment, and returns the coarsest spacing of the
// tiles it lay on; 0, the segment as it was, when a point lies on no tile. before: the
// points' own elevations, kept to put back.
int putModelHeights(TrackSegment &segment, TileWalk &walk,
                    std::vector<std::optional<double>> &before)
{
    before.clear();
    before.reserve(segment.points.size());
    int arcSeconds = 0;
    TrackPoints &points = segment.points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double latitude = points.latitude(i), longitude = points.longitude(i);
        const HgtTile *tile = tileAt(walk, latitude, longitude);
        if (!tile) {
            putBack(segment, before);
            return 0;
        }
        arcSeconds = std::max(arcSeconds, tile->arcSeconds());
        before.push_back(points.elevation(i));
        points.setElevation(i, tile->heightAt(latitude, longitude));
    }
    return arcSeconds;
}

} // namespace

const char *terrainUseKey(TerrainUse use)
{
    return use == TerrainUse::Always ? "always" : "missing";
}

std::optional<TerrainUse> terrainUseFromKey(std::string_view key)
{
    if (key == "missing")
        return TerrainUse::Missing;
    if (key == "always")
        return TerrainUse::Always;
    return std::nullopt;
}

std::size_t applyTerrainModel(Track &track, TileCache &tiles, TerrainUse use)
{
    TileWalk walk(tiles);
    std::vector<std::optional<double>> before;
    std::size_t taken = 0;
    for (TrackSegment &segment : track.segments) {
        if (use == TerrainUse::Missing && hasElevation(segment))
            continue;
        const int arcSeconds = putModelHeights(segment, walk, before);
        if (arcSeconds == 0)
            continue;
        if (!hasElevation(segment)) {
            putBack(segment, before); // over the sea (all 0) or mostly voids
            continue;
        }
        segment.elevationSource = ElevationSource::TerrainModel;
        segment.terrainArcSeconds = arcSeconds;
        ++taken;
    }
    return taken;
}

} // namespace torvel
