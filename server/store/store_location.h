// SPDX-License-Identifier: MIT
#pragma once

#include "analysis_store.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace torvel {

// Where the analyses are kept, as --db names it.
struct StoreLocation
{
    enum class Engine { Sqlite, Postgresql };
    Engine engine = Engine::Sqlite;
    std::string target; // the SQLite file's path, or the PostgreSQL URI
};

// "sqlite:PATH" (PATH not empty) or a libpq URI "postgresql://..." ("postgres://..."); no
// value for anything else.
std::optional<StoreLocation> parseStoreLocation(const std::string &text);

// The SQLite file `<dataDir>/analyses.sqlite3`: the default.
StoreLocation defaultStoreLocation(const std::filesystem::path &dataDir);

// What the location is, for a log line: the URI without its password.
std::string describe(const StoreLocation &location);

// Opens the store; `connections`: how many threads may use it at once (the PostgreSQL pool's
// size). Throws std::runtime_error when it cannot be opened or its layout is not one this
// program can use.
std::unique_ptr<AnalysisStore> openStore(const StoreLocation &location, std::size_t connections);

} // namespace torvel
