// SPDX-License-Identifier: MIT
#include "options.h"

#include "tiles_option.h"

#include <charconv>
#include <cstdlib>

namespace torvel {
namespace {

// Parses the whole text as one decimal number of out's type. It is false for trailing characters,
// a leading '+', a sign the type cannot take, or a value beyond the type's range, so "8642" gives
// 8642 while "86x" and "-1" into a std::size_t fail. When digits are followed by other characters,
// out may already have been written, so callers ignore it on false.
template<typename Number> bool parseNumber(const std::string &text, Number &out)
{
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// "ADDR:PORT"; the address may be an IPv6 literal in brackets.
bool parseListen(const std::string &text, ServerOptions &options)
{
    // The last colon splits address from port, so an IPv6 literal keeps its own colons:
    // "[::1]:8080" gives host "[::1]", then "::1", and port 8080. A colon at index 0, as in
    // ":8080", means no address and is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    int port = 0;
    // "[]:80" leaves an empty host and is refused. Port 0 is accepted and means any free port.
    if (host.empty() || !parseNumber(text.substr(colon + 1), port) || port < 0 || port > 65535)
        return false;
    // options is changed only after every check has passed, so a refused value leaves the earlier
    // host and port in place.
    options.host = host;
    options.port = port;
    return true;
}

// --dem or --dem-use: the error, or "" when the value is taken.
std::string parseTerrainOption(const std::string &name, const std::string &value,
                               ServerOptions &options)
{
    // Any non-empty text is taken as the folder; whether it exists is not checked here.
    if (name == "--dem") {
        if (value.empty())
            return "--dem needs a folder";
        options.demDir = value;
        return {};
    }
    // Every name other than --dem is read as --dem-use; setOption calls this only for those two
    // names.
    const auto use = terrainUseFromKey(value);
    if (!use)
        return "--dem-use expects missing or always, got: " + value;
    options.demUse = *use;
    return {};
}

// "ADDR,ADDR..." or "none"; each address plain (digits, hex letters, '.', ':').
bool parseAddressList(const std::string &text, std::vector<std::string> &out)
{
    // Clearing first means a later --trusted-proxy replaces an earlier list rather than adding to
    // it, and "none" leaves the list empty.
    out.clear();
    if (text == "none")
        return true;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::string address = text.substr(start, comma - start);
        if (address.empty()
            || address.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos)
            return false;
        out.push_back(address);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !out.empty();
}

// An option that takes a whole number within bounds.
struct NumberOption
{
    const char *name;
    // least and most are inclusive bounds.
    std::size_t least;
    std::size_t most;
    const char *unit; // in the error: "a whole number of UNIT"
    // The ServerOptions member that receives the parsed value.
    std::size_t ServerOptions::*field;
};

// 2^20 MiB is 2^40 bytes.
constexpr std::size_t kMaxUploadMiB = std::size_t(1) << 20;

// Names must be unique, since numberOption returns the first match. A lower bound of 0 lets the
// value 0 select the automatic or unbounded behaviour the usage text describes.
const NumberOption kNumberOptions[] = {
    // The limit is compared with Content-Length in bytes: keep MiB * 2^20 in range.
    {"--max-upload", 1, kMaxUploadMiB, "MiB", &ServerOptions::maxUploadMiB},
    {"--workers", 0, 1024, "threads", &ServerOptions::workers},
    {"--connection-threads", 0, 64, "threads", &ServerOptions::connectionThreads},
    {"--max-connections", 0, 10'000'000, "connections", &ServerOptions::maxConnections},
    {"--max-uploads", 1, 1'000'000, "uploads", &ServerOptions::maxUploads},
    {"--uploads-per-client", 0, 1'000'000, "uploads", &ServerOptions::uploadsPerClient},
    {"--upload-space", 1, kMaxUploadMiB, "MiB", &ServerOptions::uploadSpaceMiB},
    {"--session-days", 1, 36'500, "days", &ServerOptions::sessionDays},
    {"--keep-days", 0, 36'500, "days", &ServerOptions::keepDays},
    {"--dem-cache", 1, kMaxTerrainCacheTiles, "tiles", &ServerOptions::demCacheTiles},
};

// A null result tells setOption and isOption that the name is not a numeric option.
const NumberOption *numberOption(const std::string &name)
{
    for (const NumberOption &option : kNumberOptions) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// Sets the option `name` from `value`; the error for standard error, "" when it was taken.
std::string setOption(const std::string &name, const std::string &value, ServerOptions &options)
{
    // For example, "--workers" with "2000" parses but exceeds 1024, giving "--workers expects a
    // whole number of threads (0 to 1024), got: 2000".
    if (const NumberOption *number = numberOption(name)) {
        std::size_t n = 0;
        if (!parseNumber(value, n) || n < number->least || n > number->most)
            return name + " expects a whole number of " + number->unit + " ("
                + std::to_string(number->least) + " to " + std::to_string(number->most)
                + "), got: " + value;
        options.*(number->field) = n;
        return {};
    }
    // parseListen reports no cause, so one message covers a missing colon, an empty address and a
    // bad port.
    if (name == "--listen")
        return parseListen(value, options) ? "" : "--listen expects ADDR:PORT, got: " + value;
    if (name == "--data") {
        if (value.empty())
            return "--data needs a folder";
        options.dataDir = value;
        return {};
    }
    // On a refused value options.db keeps what parseStoreLocation returned, but parseOptions then
    // stops and hands no options back.
    if (name == "--db") {
        options.db = parseStoreLocation(value);
        // The value is not repeated: a mistyped URI may hold a password.
        return options.db ? "" : "--db expects sqlite:PATH or postgresql://USER@HOST:PORT/DBNAME";
    }
    if (name == "--dem" || name == "--dem-use")
        return parseTerrainOption(name, value, options);
    if (name == "--tiles" || name == "--tiles-attribution")
        return setTilesOption(name, value, options.tiles);
    if (name == "--trusted-proxy")
        return parseAddressList(value, options.trustedProxies)
            ? ""
            : "--trusted-proxy expects ADDR[,ADDR...] or none, got: " + value;
    // Only --drain reaches this point, because parseOptions calls setOption only for names
    // isOption accepts and every other such name returns above. A long long is used, so a negative
    // text parses and is then refused by the bound.
    long long seconds = -1;
    if (!parseNumber(value, seconds) || seconds < 0 || seconds > kMaxDrain.count())
        return "--drain expects a whole number of seconds (0 to "
            + std::to_string(kMaxDrain.count()) + "), got: " + value;
    options.drain = std::chrono::seconds(seconds);
    return {};
}

// This must name every option setOption handles. A name missing here is reported as unknown; a
// name here that setOption lacks would fall through to the --drain parsing.
bool isOption(const std::string &name)
{
    return numberOption(name) || name == "--listen" || name == "--data" || name == "--db"
        || name == "--drain" || name == "--trusted-proxy" || name == "--dem" || name == "--dem-use"
        || name == "--tiles" || name == "--tiles-attribution";
}

} // namespace

// It uses XDG_DATA_HOME when set and non-empty, else HOME/.local/share, else a folder relative to
// the working directory.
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
           "                     [OPTION VALUE]...\n"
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
           "  --workers N         threads that read and rate tracks (default 0: one per CPU\n"
           "                      the process may use)\n"
           "  --connection-threads N  threads that serve the connections (default 0: one per\n"
           "                      four usable CPUs)\n"
           "  --max-connections N connections open at once (default 0: as the descriptors\n"
           "                      allow); at the bound the oldest idle one makes room\n"
           "  --max-uploads N     uploads in progress at once (default 1024)\n"
           "  --uploads-per-client N  uploads in progress from one address (default 4;\n"
           "                      0: no bound); 429 beyond\n"
           "  --trusted-proxy LIST  proxies whose X-Forwarded-For names the client\n"
           "                      (default 127.0.0.1,::1; none: trust no one)\n"
           "  --upload-space MIB  bytes that uploads being received may hold in all\n"
           "                      (default 512)\n"
           "  --session-days N    a session unused for N days is removed (default 30)\n"
           "  --keep-days N       analyses older than N days are removed (default 0: kept)\n"
           "  --help              print this text and exit\n"
           "  --version           print the version and exit\n";
}

// An argument beginning with "--" and holding '=' is split at its first '=': "--listen=[::1]:80"
// gives name "--listen" and value "[::1]:80". Otherwise the value is the next argument, taken as
// is even when it starts with "--". A repeated option overrides the earlier one, and the first
// error ends parsing.
OptionsResult parseOptions(const std::vector<std::string> &args)
{
    OptionsResult result;
    ServerOptions options;
    // The default is set before the loop so that --data can replace it.
    options.dataDir = defaultDataDir();
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Help and version end parsing at once, even after earlier options, and these flags take
        // no value; "--help=x" still counts as help.
        if (name == "--help" || name == "-h") {
            result.helpRequested = true;
            return result;
        }
        if (name == "--version") {
            result.versionRequested = true;
            return result;
        }
        if (!isOption(name)) {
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
        result.error = setOption(name, *value, options);
        if (!result.error.empty())
            return result;
    }
    // The tile settings are judged once, as they stand after the last argument.
    result.error = tilesOptionsError(options.tiles);
    if (!result.error.empty())
        return result;
    // The options are handed back only when every argument and the tile check succeeded.
    result.options = options;
    return result;
}

} // namespace torvel
