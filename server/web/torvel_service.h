// SPDX-License-Identifier: MIT
#pragma once

#include "apply_terrain.h"
#include "http_server.h"
#include "map_tiles.h"
#include "store_location.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torvel {

struct ServiceConfig
{
    std::filesystem::path dataDir; // created if missing; holds uploads being received
    std::optional<StoreLocation> store; // none: SQLite in dataDir
    // The HTTP engine's bounds and deadlines, whole. limits.maxBodyBytes is also the largest
    // upload: a Content-Length above it is refused from the head. limits.workers also sizes
    // the store's connections, one for each thread that answers requests.
    HttpLimits limits;
    // What the uploads being received may hold in all, in memory and in files
    // (upload_space.h).
    std::size_t uploadSpaceBytes = std::size_t {512} << 20;
    // Threads that write the uploads too large for memory to their files.
    std::size_t spillThreads = 2;
    // A session not used by an upload for this long is removed; analyses older than
    // keepAnalyses too, when it is set (none: kept for ever). Both looked for every
    // housekeepingEvery, in the background.
    std::chrono::seconds sessionIdle = std::chrono::hours(24 * 30);
    std::optional<std::chrono::seconds> keepAnalyses;
    std::chrono::milliseconds housekeepingEvery = std::chrono::hours(1);
    std::function<void(const std::string &line)> log; // one line per request; none if empty
    // A folder of SRTM height tiles (server/terrain); none: no terrain model. Which segments
    // take its heights (an upload may ask for every one), and how many tiles stay in memory.
    std::optional<std::filesystem::path> terrainDir;
    TerrainUse terrainUse = TerrainUse::Missing;
    std::size_t terrainCacheTiles = kDefaultTerrainCacheTiles;
    MapTiles tiles; // the result page's background map; none: the route drawn alone
};

// The Torvel web service: routes, uploads, storage. Connections wait on the HTTP engine's
// connection threads; the handlers run on its work pool (http_server.h), so several uploads
// are read and rated at once and a slow client holds no thread; the health check and the
// pages held in memory run beside them on its quick routes.
class TorvelService
{
public:
    // Opens the store (config.store, or SQLite in config.dataDir) and lists the terrain
    // tiles; throws std::runtime_error when it cannot. A PostgreSQL server that does not answer yet
    // is no reason to fail: the service answers 503 until it does.
    explicit TorvelService(ServiceConfig config);
    ~TorvelService();
    TorvelService(const TorvelService &) = delete;
    TorvelService &operator=(const TorvelService &) = delete;

    // Binds host:port (port 0: any free one). Returns the bound port, or -1 on failure.
    int bind(const std::string &host, int port);
    // Serves until stop(); expects a successful bind(). False when serving failed.
    bool run();
    // Safe from any thread, also before run() has begun; run() returns soon after.
    void stop();
    // Stops accepting and lets requests in progress finish for up to `limit` (HttpServer).
    void drain(std::chrono::milliseconds limit);
    // True while run() is accepting connections.
    bool isRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace torvel
