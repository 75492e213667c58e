// SPDX-License-Identifier: MIT
#pragma once

// The terrain model's tiles in a folder, read when first asked for and kept in a cache of a
// bounded number of tiles that every worker shares: the least recently used is let go first.

#include "hgt_tile.h"
#include "tile_name.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace torvel {

// A tile held by a caller stays in memory until it lets go, also when the cache has dropped
// it: the memory in use is at most maxTiles tiles, plus those the workers hold (up to four
// each while they put heights into a track, apply_terrain.cpp).
inline constexpr std::size_t kDefaultTerrainCacheTiles = 64;
inline constexpr std::size_t kMaxTerrainCacheTiles = 4096;

class TileCache
{
public:
    using Log = std::function<void(const std::string &line)>;

    // Lists the tile files of folder (their names only: no tile is read yet). Throws
    // std::runtime_error when the folder cannot be listed. maxTiles: 1 to
    // kMaxTerrainCacheTiles. log: one line per damaged file; none if empty.
    TileCache(const std::filesystem::path &folder, std::size_t maxTiles, Log log = {});
    TileCache(const TileCache &) = delete;
    TileCache &operator=(const TileCache &) = delete;

    // The tile at key, read now if it is not held; none when the folder has no file for it
    // or its file is damaged (logged the first time, and never read again). Thread-safe.
    std::shared_ptr<const HgtTile> tile(TileKey key);

    std::size_t tileFiles() const { return m_files.size(); }
    std::size_t heldTiles() const;
    std::size_t tilesRead() const; // reads so far, a tile read again after it was dropped too

private:
    struct Held
    {
        std::shared_ptr<const HgtTile> tile;
        std::list<TileKey>::iterator use; // its place in m_uses
    };

    std::shared_ptr<const HgtTile> held(TileKey key);

    std::map<TileKey, std::pair<std::filesystem::path, TileFileName>> m_files; // fixed
    std::size_t m_maxTiles;
    Log m_log;
    mutable std::mutex m_mutex; // guards what follows
    std::map<TileKey, Held> m_held;
    std::list<TileKey> m_uses; // most recent first
    std::set<TileKey> m_damaged;
    std::size_t m_reads = 0;
    std::mutex m_readMutex; // one read at a time: a tile asked for by two workers is read once
};

} // namespace torvel
