// SPDX-License-Identifier: MIT
#pragma once

#include "analysis.h"
#include "track.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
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

// A write refused because the disk (or the user's quota) has no room left.
class StoreFull : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The analyses and the session tokens the service issued, in one SQLite database file, so
// that result addresses stay valid across restarts. Safe to use from several threads at once
// (one connection behind a mutex, the file in WAL mode); prepared statements with named
// parameters only. The file says its layout's version (table schema_version); a file of an
// older layout is upgraded when opened. The file and its -wal and -shm files are readable by
// the service's user only (0600), also one that was wider before.
// Throws std::runtime_error when the file cannot be opened, upgraded or written, StoreFull
// when a write finds no room.
class AnalysisStore
{
public:
    // Opens or creates the database at `file`; its folder must exist. Refuses a file of a
    // newer layout than this program's.
    explicit AnalysisStore(const std::filesystem::path &file);
    ~AnalysisStore();
    AnalysisStore(const AnalysisStore &) = delete;
    AnalysisStore &operator=(const AnalysisStore &) = delete;

    // Expects a new id; every figure is kept bit for bit.
    void putAnalysis(const std::string &id, const std::string &session, const Analysis &a);
    void putError(const std::string &id, const std::string &session, const ReadError &error);

    std::optional<StoredAnalysis> find(const std::string &id) const;

    // A session token just issued, with the time it was made. Expects a new token.
    void putSession(const std::string &token);
    // True only for a token that putSession() stored.
    bool hasSession(const std::string &token) const;

private:
    void execute(const std::string &sql);
    // 0 for a new file, 1 for the first layout (no version table), else the table's.
    int schemaVersion();
    void upgradeSchema();
    // analysis null: the row of an error.
    void insert(const std::string &id, const std::string &session, const ReadError &error,
                const Analysis *analysis);

    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex;
};

} // namespace torvel
