// SPDX-License-Identifier: MIT
#pragma once

#include "apply_terrain.h"
#include "map_tiles.h"
#include "store_location.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvel {

struct ServerOptions
{
    std::string host = "127.0.0.1";
    int port = 8642; // 0: any free port, printed at start-up
    std::filesystem::path dataDir;
    std::size_t maxUploadMiB = 64;
    std::optional<StoreLocation> db; // none: SQLite in dataDir
    // After SIGTERM, how long requests in progress may take to finish; at most kMaxDrain.
    std::chrono::seconds drain {10};
    // --dem: a folder of SRTM height tiles; --dem-use: which segments take their heights;
    // --dem-cache: the tiles held in memory, 1 to kMaxTerrainCacheTiles.
    std::optional<std::filesystem::path> demDir;
    TerrainUse demUse = TerrainUse::Missing;
    std::size_t demCacheTiles = kDefaultTerrainCacheTiles;
    MapTiles tiles; // the result page's background map; none by default (tiles_option.h)
    // The HTTP engine's threads and bounds (http_server.h's HttpLimits says what each does;
    // 0 where it says so: derived from the CPUs or the descriptors).
    std::size_t workers = 0;
    std::size_t connectionThreads = 0;
    std::size_t maxConnections = 0;
    std::size_t maxUploads = 1024;
    std::size_t uploadsPerClient = 4; // 0: no bound
    std::vector<std::string> trustedProxies {"127.0.0.1", "::1"};
    // The bytes that uploads being received may hold in all, in memory and in files.
    std::size_t uploadSpaceMiB = 512;
    // A session not used for this many days is removed.
    std::size_t sessionDays = 30;
    // Analyses older than this many days are removed; 0 keeps them for ever.
    std::size_t keepDays = 0;
};

inline constexpr std::chrono::seconds kMaxDrain {3600};

struct OptionsResult
{
    std::optional<ServerOptions> options; // set when the arguments were valid
    std::string error; // why not, for standard error: one line, naming the option
    bool helpRequested = false;
    bool versionRequested = false;
};

// $XDG_DATA_HOME/torvel-server, else $HOME/.local/share/torvel-server.
std::filesystem::path defaultDataDir();

// Reads --listen ADDR:PORT, --data DIR, --db sqlite:PATH|postgresql://..., --max-upload MIB,
// --drain SECONDS, --dem DIR, --dem-use missing|always, --dem-cache TILES, --tiles
// URL-TEMPLATE, --tiles-attribution TEXT, the engine's --workers, --connection-threads,
// --max-connections, --max-uploads, --uploads-per-client, --trusted-proxy LIST, --upload-space
// MIB, and the store's --session-days and --keep-days (also as --name=value), --help and
// --version.
// Expects the arguments after the program name.
OptionsResult parseOptions(const std::vector<std::string> &args);

const char *usageText();

} // namespace torvel
