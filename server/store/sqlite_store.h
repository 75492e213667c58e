// SPDX-License-Identifier: MIT
#pragma once

#include "analysis_store.h"

#include <filesystem>
#include <mutex>

struct sqlite3;

namespace torvel {

// The store in one SQLite database file, the default of one machine: one connection behind
// a mutex, the file in WAL mode, named parameters only. Besides the layouts from 2 on it
// upgrades a file of the first layout (error kinds as integers, no version table). The file
// and its -wal and -shm files are readable by the service's user only (0600), also one that
// was wider before.
class SqliteStore final : public AnalysisStore
{
public:
    // Opens or creates the database at `file`; its folder must exist. Throws
    // std::runtime_error when it cannot be opened or upgraded, also for a newer layout.
    explicit SqliteStore(const std::filesystem::path &file);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore &) = delete;
    SqliteStore &operator=(const SqliteStore &) = delete;

    std::optional<StoredAnalysis> find(const std::string &id) const override;
    void putSession(const std::string &token) override;
    bool hasSession(const std::string &token) const override;
    StoreHealth check(std::chrono::milliseconds timeout) const override;

private:
    void insert(const std::string &id, const std::string &session, const ReadError &error,
                const Analysis *analysis) override;
    void execute(const std::string &sql) const;
    // 0 for a new file, 1 for the first layout (no version table), else the table's.
    int schemaVersion() const;
    void upgradeSchema();

    sqlite3 *m_db = nullptr;
    mutable std::timed_mutex m_mutex;
    // The health check's own read-only connection: it never waits behind the writes.
    sqlite3 *m_healthDb = nullptr;
    mutable std::timed_mutex m_healthMutex;
};

} // namespace torvel
