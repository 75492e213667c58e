// SPDX-License-Identifier: MIT
#include "options.h"

#include "tiles_option.h"

#include <charconv>
#include <cstdlib>

namespace torvel {
namespace {

template<typename Number> bool parseNumber(const std::string &text, Number &out)
{
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// "ADDR:PORT"; the address may be an IPv6 literal in brackets.
bool parseListen(const std::string &text, ServerOptions &options)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    int port = 0;
    if (host.empty() || !parseNumber(text.substr(colon + 1), port) || port < 0 || port > 65535)
        return false;
    options.host = host;
    options.port = port;
    return true;
}

// --dem, --dem-use or --dem-cache: the error, or "" when the value is taken.
std::string parseTerrainOption(const std::string &name, const std::string &value,
                               ServerOptions &options)
{
    if (name == "--dem") {
        if (value.empty())
            return "--dem needs a folder";
        options.demDir = value;
    } else if (name == "--dem-use") {
        const auto use = terrainUseFromKey(value);
        if (!use)
            return "--dem-use expects missing or always, got: " + value;
        options.demUse = *use;
    } else {
        std::size_t tiles = 0;
        if (!parseNumber(value, tiles) || tiles == 0 || tiles > kMaxTerrainCacheTiles)
            return "--dem-cache expects a whole number of tiles (1 to "
                + std::to_string(kMaxTerrainCacheTiles) + "), got: " + value;
        options.demCacheTiles = tiles;
    }
    return {};
}

} // namespace

std::filesystem::path defaultDataDir()
{
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "torvel-server";
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "torvel-server";
    return std::filesystem::path("torvel-server-data");
}

const char *usageText()
{
    return "usage: torvel-server [--listen ADDR:PORT] [--data DIR] [--db DATABASE]\n"
           "                     [--max-upload MIB] [--drain SECONDS]\n"
           "                     [--dem DIR] [--dem-use missing|always] [--dem-cache TILES]\n"
           "                     [--tiles URL-TEMPLATE [--tiles-attribution TEXT]]\n"
           "  --listen ADDR:PORT  address to serve on (default 127.0.0.1:8642; port 0: any)\n"
           "  --data DIR          folder of uploads being received and of the SQLite database\n"
           "                      (default $XDG_DATA_HOME/torvel-server)\n"
           "  --db DATABASE       sqlite:PATH (default sqlite:DIR/analyses.sqlite3) or\n"
           "                      postgresql://USER@HOST:PORT/DBNAME, the password in\n"
           "                      ~/.pgpass or the file PGPASSFILE names\n"
           "  --max-upload MIB    largest upload accepted, in MiB (default 64)\n"
           "  --drain SECONDS     after SIGTERM, time for requests in progress to finish\n"
           "                      (default 10, at most 3600)\n"
           "  --dem DIR           folder of SRTM height tiles (N45E007.hgt, .hgt.zip, .hgt.gz)\n"
           "                      for tracks without elevation (default: none)\n"
           "  --dem-use WHICH     missing: segments without elevation take the tiles' heights\n"
           "                      (default); always: every segment the tiles cover\n"
           "  --dem-cache TILES   tiles held in memory (default 64, 1 to 4096)\n"
           "  --tiles URL-TEMPLATE  an XYZ tile server for the result page's map, such as\n"
           "                      https://tiles.example.org/{z}/{x}/{y}.png (default: none,\n"
           "                      the route drawn alone, offline)\n"
           "  --tiles-attribution TEXT  the tiles' attribution, shown on the map\n"
           "  --help              print this text and exit\n"
           "  --version           print the version and exit\n";
}

OptionsResult parseOptions(const std::vector<std::string> &args)
{
    OptionsResult result;
    ServerOptions options;
    options.dataDir = defaultDataDir();
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--help" || name == "-h") {
            result.helpRequested = true;
            return result;
        }
        if (name == "--version") {
            result.versionRequested = true;
            return result;
        }
        if (name != "--listen" && name != "--data" && name != "--max-upload" && name != "--db"
            && name != "--drain" && name != "--dem" && name != "--dem-use" && name != "--dem-cache"
            && name != "--tiles" && name != "--tiles-attribution") {
            result.error = "unknown option: " + name;
            return result;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                result.error = name + " needs a value";
                return result;
            }
            value = args[++i];
        }
        if (name == "--listen") {
            if (!parseListen(*value, options)) {
                result.error = "--listen expects ADDR:PORT, got: " + *value;
                return result;
            }
        } else if (name == "--data") {
            if (value->empty()) {
                result.error = "--data needs a folder";
                return result;
            }
            options.dataDir = *value;
        } else if (name == "--db") {
            options.db = parseStoreLocation(*value);
            if (!options.db) {
                // The value is not repeated: a mistyped URI may hold a password.
                result.error = "--db expects sqlite:PATH or postgresql://USER@HOST:PORT/DBNAME";
                return result;
            }
        } else if (name.rfind("--dem", 0) == 0) {
            result.error = parseTerrainOption(name, *value, options);
            if (!result.error.empty())
                return result;
        } else if (name == "--tiles" || name == "--tiles-attribution") {
            result.error = setTilesOption(name, *value, options.tiles);
            if (!result.error.empty())
                return result;
        } else if (name == "--drain") {
            long long seconds = -1;
            if (!parseNumber(*value, seconds) || seconds < 0 || seconds > kMaxDrain.count()) {
                result.error = "--drain expects a whole number of seconds (0 to "
                    + std::to_string(kMaxDrain.count()) + "), got: " + *value;
                return result;
            }
            options.drain = std::chrono::seconds(seconds);
        } else {
            std::size_t mib = 0;
            // The limit is compared with Content-Length in bytes: keep MiB * 2^20 in range.
            if (!parseNumber(*value, mib) || mib == 0 || mib > (std::size_t(1) << 20)) {
                result.error
                    = "--max-upload expects a whole number of MiB (1 to 1048576), got: " + *value;
                return result;
            }
            options.maxUploadMiB = mib;
        }
    }
    result.error = tilesOptionsError(options.tiles);
    if (!result.error.empty())
        return result;
    result.options = options;
    return result;
}

} // namespace torvel
