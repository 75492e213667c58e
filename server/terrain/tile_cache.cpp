// SPDX-License-Identifier: MIT
#include "tile_cache.h"

#include "tile_file.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace torvel {
namespace {

// Of two files of one tile, the raw one (it is read fastest), else the first by name, so that
// the choice never depends on the order the folder is listed in.
bool preferred(const TileFileName &name, const std::filesystem::path &path,
               const std::pair<std::filesystem::path, TileFileName> &current)
{
    if (current.first.empty())
        return true;
    const bool raw = name.packing == TilePacking::Raw;
    if (raw != (current.second.packing == TilePacking::Raw))
        return raw;
    return path < current.first;
}

} // namespace

TileCache::TileCache(const std::filesystem::path &folder, std::size_t maxTiles, Log log)
    : m_maxTiles(std::clamp<std::size_t>(maxTiles, 1, kMaxTerrainCacheTiles)), m_log(std::move(log))
{
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec)
        throw std::runtime_error("cannot list the terrain tiles in " + folder.string() + ": "
                                 + ec.message());
    // Only tiles are kept, one file for each: at most 64 800 (a square degree each), however
    // many other files the folder holds.
    for (const auto &entry : entries) {
        const auto name = parseTileFileName(entry.path().filename().string());
        if (!name)
            continue;
        auto &file = m_files[name->key];
        if (preferred(*name, entry.path(), file))
            file = {entry.path(), *name};
    }
}

std::size_t TileCache::heldTiles() const
{
    std::lock_guard lock(m_mutex);
    return m_held.size();
}

std::size_t TileCache::tilesRead() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

std::shared_ptr<const HgtTile> TileCache::held(TileKey key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_held.find(key);
    if (found == m_held.end())
        return nullptr;
    m_uses.splice(m_uses.begin(), m_uses, found->second.use);
    return found->second.tile;
}

std::shared_ptr<const HgtTile> TileCache::tile(TileKey key)
{
    const auto file = m_files.find(key);
    if (file == m_files.end())
        return nullptr;
    if (auto tile = held(key))
        return tile;
    std::lock_guard reading(m_readMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_damaged.count(key))
            return nullptr;
    }
    if (auto tile = held(key)) // read by another worker while this one waited
        return tile;
    const TileRead read = readTileFile(file->second.first, file->second.second);
    std::lock_guard lock(m_mutex);
    ++m_reads;
    if (!read.tile) {
        m_damaged.insert(key);
        if (m_log)
            m_log("terrain tile " + file->second.first.string() + " left out: it " + read.problem);
        return nullptr;
    }
    if (m_held.size() >= m_maxTiles) {
        m_held.erase(m_uses.back());
        m_uses.pop_back();
    }
    m_uses.push_front(key);
    m_held[key] = {read.tile, m_uses.begin()};
    return read.tile;
}

} // namespace torvel
