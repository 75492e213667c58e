// SPDX-License-Identifier: MIT
#pragma once

#include "analysis_store.h"
#include "store_row.h"
#include "write_batcher.h"

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace torvel {

// The store in one SQLite database file, the default of one machine: one connection behind
// a mutex for the requests, its statements prepared once, the file in WAL mode. An upload's
// session and row go in one transaction, with those of the uploads that came meanwhile
// (write_batcher.h), each in a savepoint of its own. The WAL is checkpointed by a thread and
// a connection of its own once two thousand pages are written (or a second after the last
// write), never by a request, which waits at most while the frames written since the
// checkpoint's last round and its flush of both files are copied and flushed, so that the WAL
// starts over (or, when the WAL grows to six thousand pages during that flush, for the rest
// of it). The requests' connection writes each commit's frames with one call
// (wal_gathering_vfs.h). The health check reads on a third connection. Besides the layouts
// from 2 on it upgrades a file of the first layout (error kinds as integers, no version
// table). The file and its -wal and -shm files are readable by the service's user only
// (0600), also one that was wider before.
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
    Expired removeExpired(long long sessionsUsedBefore,
                          std::optional<long long> analysesMadeBefore) override;
    StoreHealth check(std::chrono::milliseconds timeout) const override;

private:
    void insert(const std::string &id, const std::string &session, const ReadError &error,
                const Analysis *analysis) override;
    std::string insertInSession(const std::string &id, const SessionChoice &session,
                                const ReadError &error, const Analysis *analysis) override;
    // An upload waiting to be committed with its session: its row made before, outside the
    // mutex, its session and time set in the transaction.
    struct Upload : BatchedWrite
    {
        Upload(const SessionChoice &session, AnalysisRow row)
            : session(session), row(std::move(row))
        { }
        const SessionChoice &session;
        AnalysisRow row;
        std::string token; // the session it was kept with
    };
    void commitUploads(const std::vector<Upload *> &uploads);
    // Under m_mutex, in a transaction: the upload's session, made or marked used, and its row.
    std::string keepUpload(Upload &upload);
    // Under m_mutex: the row's insert itself.
    void insertRow(const AnalysisRow &cells);
    void execute(const std::string &sql) const;
    // Under m_mutex: the statement of `sql` on the requests' connection, prepared once.
    sqlite3_stmt *prepared(const std::string &sql) const;
    // Runs a DELETE of at most a batch of rows until one deletes none; how many went.
    std::size_t deleteInBatches(const std::string &sql, long long before);
    // 0 for a new file, 1 for the first layout (no version table), else the table's.
    int schemaVersion() const;
    void upgradeSchema();
    void startCheckpointer(const std::filesystem::path &file);
    void checkpointWhenDue();
    void copyWhileWritesGoOn();
    void flushBeforeTheHold(); // the database file, then the WAL
    int walPages(); // as the last commit left the WAL
    // m_mutex, taken after a checkpoint that waits for it.
    std::unique_lock<std::timed_mutex> connection() const;
    static int onCommit(void *store, sqlite3 *db, const char *name, int walPages);

    sqlite3 *m_db = nullptr;
    mutable std::timed_mutex m_mutex;
    WriteBatcher<Upload> m_uploads {
        [this](const std::vector<Upload *> &uploads) { commitUploads(uploads); }};
    mutable std::unordered_map<std::string, sqlite3_stmt *> m_prepared;
    // The health check's own read-only connection: it never waits behind the writes.
    sqlite3 *m_healthDb = nullptr;
    mutable std::timed_mutex m_healthMutex;

    // The checkpointer and what wakes it.
    sqlite3 *m_checkpointDb = nullptr;
    mutable std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    mutable std::condition_variable m_checkpointLetGo;
    bool m_checkpointWaiting = false; // for m_mutex, to copy the last frames
    bool m_flushing = false; // the files, before the held step
    bool m_checkpointDue = false; // two thousand pages in the WAL
    bool m_written = false; // a commit since the last checkpoint
    int m_walPages = 0;
    bool m_stopping = false;
    std::thread m_checkpointer;
};

} // namespace torvel
