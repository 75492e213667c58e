// SPDX-License-Identifier: MIT
#include "store_location.h"

#include "pg_store.h"
#include "pg_uri.h"
#include "sqlite_store.h"

namespace torvel {

std::optional<StoreLocation> parseStoreLocation(const std::string &text)
{
    // A prefix test: `rfind` from position 0 matches only at the start. The size check turns away
    // a bare "sqlite:" with no path, while "sqlite:data/a.db" keeps "data/a.db" as the target.
    static const std::string sqlite = "sqlite:";
    if (text.rfind(sqlite, 0) == 0 && text.size() > sqlite.size())
        return StoreLocation {StoreLocation::Engine::Sqlite, text.substr(sqlite.size())};
    // A PostgreSQL location keeps the whole URI as its target, and `openStore` passes it to the
    // pool unchanged.
    if (isPgUri(text))
        return StoreLocation {StoreLocation::Engine::Postgresql, text};
    return std::nullopt;
}

StoreLocation defaultStoreLocation(const std::filesystem::path &dataDir)
{
    return {StoreLocation::Engine::Sqlite, (dataDir / "analyses.sqlite3").string()};
}

std::string describe(const StoreLocation &location)
{
    if (location.engine == StoreLocation::Engine::Sqlite)
        return "sqlite:" + location.target;
    // A SQLite path has no secret, so it is shown whole, with its prefix, in the same form that
    // `parseStoreLocation` reads.
    return uriWithoutPassword(location.target);
}

std::unique_ptr<AnalysisStore> openStore(const StoreLocation &location, std::size_t connections)
{
    // `connections` only sizes the PostgreSQL pool; the SQLite store is built from the path alone.
    if (location.engine == StoreLocation::Engine::Sqlite)
        return std::make_unique<SqliteStore>(location.target);
    PgSettings settings;
    settings.uri = location.target;
    return std::make_unique<PgStore>(settings, connections);
}

} // namespace torvel
