// SPDX-License-Identifier: MIT
#pragma once

#include "analysis.h"
#include "track.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace torvel {

// One upload's outcome as kept: its analysis, or why its file could not be read, and the
// session token of the upload that made it.
struct StoredAnalysis
{
    std::string session;
    std::optional<Analysis> analysis; // set for a good track
    ReadError error; // kind None exactly when analysis is set
};

// The analyses in one SQLite database file, so that result addresses stay valid across
// restarts. Safe to use from several threads at once (one connection behind a mutex, the
// file in WAL mode); prepared statements only. Throws std::runtime_error when the file
// cannot be opened or written.
class AnalysisStore
{
public:
    // Opens or creates the database at `file`; its folder must exist.
    explicit AnalysisStore(const std::filesystem::path &file);
    ~AnalysisStore();
    AnalysisStore(const AnalysisStore &) = delete;
    AnalysisStore &operator=(const AnalysisStore &) = delete;

    // Expects a new id; every figure is kept bit for bit.
    void putAnalysis(const std::string &id, const std::string &session, const Analysis &a);
    void putError(const std::string &id, const std::string &session, const ReadError &error);

    std::optional<StoredAnalysis> find(const std::string &id) const;

private:
    void execute(const char *sql);

    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex;
};

} // namespace torvel
