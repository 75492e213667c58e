// SPDX-License-Identifier: MIT
#include "sqlite_store.h"

#include "store_row.h"
#include "wal_gathering_vfs.h"

#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvel {
namespace {

constexpr StoreTypes kTypes {"TEXT", "INTEGER", "REAL", "BLOB"};

const std::string &insertSql()
{
    static const std::string sql = "INSERT INTO analyses (" + analysisColumnList("") + ") VALUES ("
        + analysisColumnList(":") + ")";
    return sql;
}

const std::string &selectSql()
{
    static const std::string sql
        = "SELECT " + analysisColumnList("") + " FROM analyses WHERE id = :id";
    return sql;
}

// Version 1's error_kind integers, the order ReadError::Kind had then.
constexpr const char *kVersion1Kinds[]
    = {"none", "unknown_format", "malformed_xml", "no_points", "too_many_points", "other_datum",
       "io",   "malformed_text"};

// Version 1's rows as version 2's columns.
std::string version1Columns()
{
    std::string kindAsKey = "CASE error_kind";
    for (std::size_t i = 0; i < std::size(kVersion1Kinds); ++i)
        kindAsKey += " WHEN " + std::to_string(i) + " THEN '" + kVersion1Kinds[i] + "'";
    kindAsKey += " ELSE 'io' END";
    std::string list;
    for (const Column &c : analysisColumns())
        if (c.since <= 2)
            list += (list.empty() ? "" : ", ")
                + (std::string_view(c.name) == "error_kind" ? kindAsKey : std::string(c.name));
    return list;
}

[[noreturn]] void fail(sqlite3 *db)
{
    const std::string what = std::string("analyses database: ") + sqlite3_errmsg(db);
    if (sqlite3_errcode(db) == SQLITE_FULL)
        throw StoreFull(what);
    throw std::runtime_error(what);
}

// The database and its journal files for the service's user alone: a new file is made 0600
// before SQLite opens it (SQLite gives its -wal and -shm files the database's mode), and
// files that were wider are narrowed.
void makePrivate(const std::filesystem::path &file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char *suffix : {"-wal", "-shm"}) {
        const std::string journal = file.string() + suffix;
        ::chmod(journal.c_str(), 0600); // when it is there
    }
}

// A prepared statement, finalized when it goes out of scope; or one of the store's prepared
// once (SqliteStore::prepared), reset and cleared when it does. Parameters bound by name, or
// by place for the row's columns.
class Statement
{
public:
    Statement(sqlite3 *db, const std::string &sql) : m_db(db), m_owned(true)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(db);
    }
    Statement(sqlite3 *db, sqlite3_stmt *prepared) : m_db(db), m_stmt(prepared), m_owned(false) { }
    ~Statement()
    {
        if (m_owned) {
            sqlite3_finalize(m_stmt);
        } else {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(const char *name, const std::string &text)
    {
        sqlite3_bind_text(m_stmt, index(name), text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(const char *name, long long value) { sqlite3_bind_int64(m_stmt, index(name), value); }
    void bind(const char *name, const Cell &cell) { bindAt(index(name), cell); }
    // A NULL cell stays unbound, which is NULL. An empty blob still binds a zero-length blob,
    // never NULL. i: the parameter's place, from 1.
    void bindAt(int i, const Cell &cell)
    {
        if (const auto *text = std::get_if<std::string>(&cell))
            sqlite3_bind_text(m_stmt, i, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        else if (const auto *integer = std::get_if<long long>(&cell))
            sqlite3_bind_int64(m_stmt, i, *integer);
        else if (const auto *real = std::get_if<double>(&cell))
            sqlite3_bind_double(m_stmt, i, *real);
        else if (const auto *blob = std::get_if<Blob>(&cell)) {
            static const char none = 0;
            const void *data = blob->empty() ? static_cast<const void *>(&none) : blob->data();
            sqlite3_bind_blob(m_stmt, i, data, static_cast<int>(blob->size()), SQLITE_TRANSIENT);
        }
    }

    // SQLITE_ROW or SQLITE_DONE; throws on anything else.
    int step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(m_db);
        return rc;
    }

    long long integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

    // Column `i` of the current row as a cell of `type`.
    Cell cell(int i, ColumnType type) const
    {
        if (sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
            return {};
        switch (type) {
        case ColumnType::Text: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i));
            return text ? std::string(text, bytes) : std::string();
        }
        case ColumnType::Integer:
            return static_cast<long long>(sqlite3_column_int64(m_stmt, i));
        case ColumnType::Real:
            return sqlite3_column_double(m_stmt, i);
        case ColumnType::Blob: {
            const auto *data = static_cast<const unsigned char *>(sqlite3_column_blob(m_stmt, i));
            const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i));
            return data ? Blob(data, data + bytes) : Blob();
        }
        }
        return {};
    }

private:
    int index(const char *name) const
    {
        const std::string parameter = std::string(":") + name;
        const int i = sqlite3_bind_parameter_index(m_stmt, parameter.c_str());
        if (i == 0)
            throw std::logic_error("analyses database: no parameter " + parameter);
        return i;
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_owned;
};

// A transaction on the requests' connection, rolled back unless committed.
class Transaction
{
public:
    explicit Transaction(sqlite3 *db, sqlite3_stmt *begin, sqlite3_stmt *commit)
        : m_db(db), m_commit(commit)
    {
        Statement(db, begin).step();
    }
    ~Transaction()
    {
        if (!m_committed)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit()
    {
        Statement(m_db, m_commit).step();
        m_committed = true;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_commit;
    bool m_committed = false;
};

// The WAL is checkpointed once it holds this many pages, or a second after the last commit.
// Twice SQLite's own default: each checkpoint ends with the writes held for two flushes, whose
// time hardly grows with the pages, and a page that several commits rewrite is copied once.
constexpr int kCheckpointPages = 2000;
constexpr long long kWalSizeLimit = 64LL << 20;
constexpr std::chrono::seconds kCheckpointAfter {1};
// A checkpoint copies in rounds beside the writes, at most this many, until a round finds no
// more frames new to it than the writes may wait for, or the WAL holds this many pages.
constexpr int kCheckpointRounds = 6;
constexpr int kFramesLeftForTheHold = 200;
constexpr int kWalPagesForTheHold = 2 * kCheckpointPages;
// While the files are flushed before the held step the writes go on, until the WAL holds
// this many pages: then they wait, as they would for the held step.
constexpr int kWalPagesWhileFlushing = 3 * kCheckpointPages;

constexpr const char *kInsertSession = "INSERT INTO sessions (token, created_unix, last_used_unix) "
                                       "VALUES (:token, :created_unix, :created_unix)";

} // namespace

SqliteStore::SqliteStore(const std::filesystem::path &file)
{
    makePrivate(file);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &m_db, flags, walGatheringVfs()) != SQLITE_OK) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open the analyses database " + file.string() + ": " + why);
    }
    try {
        sqlite3_busy_timeout(m_db, 5000);
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=NORMAL");
        // A WAL that grew (a long reader held its start) is cut back once it starts over.
        execute("PRAGMA journal_size_limit=" + std::to_string(kWalSizeLimit));
        upgradeSchema();
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
    if (sqlite3_open_v2(file.c_str(), &m_healthDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(m_healthDb);
        m_healthDb = nullptr; // the check says so
    }
    startCheckpointer(file);
}

SqliteStore::~SqliteStore()
{
    if (m_checkpointer.joinable()) {
        {
            std::lock_guard lock(m_checkpointMutex);
            m_stopping = true;
        }
        m_checkpointWake.notify_all();
        m_checkpointer.join();
    }
    sqlite3_close(m_checkpointDb);
    for (const auto &[sql, statement] : m_prepared)
        sqlite3_finalize(statement);
    sqlite3_close(m_healthDb);
    sqlite3_close(m_db); // the last connection checkpoints what is left
}

// The requests' connection checkpoints nothing itself: its commits only wake the thread.
void SqliteStore::startCheckpointer(const std::filesystem::path &file)
{
    // A connection reads the file only when first used: until then it would not know the
    // file is in WAL mode, and its checkpoints would do nothing.
    if (sqlite3_open_v2(file.c_str(), &m_checkpointDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr)
            != SQLITE_OK
        || sqlite3_exec(m_checkpointDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr)
            != SQLITE_OK) {
        sqlite3_close(m_checkpointDb);
        m_checkpointDb = nullptr;
        return; // the requests' connection checkpoints as SQLite does by default
    }
    sqlite3_wal_hook(m_db, &SqliteStore::onCommit, this);
    m_checkpointer = std::thread([this] { checkpointWhenDue(); });
}

int SqliteStore::onCommit(void *store, sqlite3 *, const char *, int walPages)
{
    auto *self = static_cast<SqliteStore *>(store);
    bool wake = false;
    {
        std::lock_guard lock(self->m_checkpointMutex);
        self->m_written = true;
        self->m_walPages = walPages;
        if (walPages >= kCheckpointPages && !self->m_checkpointDue)
            wake = self->m_checkpointDue = true;
        if (self->m_flushing && walPages >= kWalPagesWhileFlushing)
            self->m_checkpointWaiting = true; // the writes that come next wait (connection())
    }
    if (wake)
        self->m_checkpointWake.notify_one();
    return SQLITE_OK;
}

void SqliteStore::checkpointWhenDue()
{
    std::unique_lock lock(m_checkpointMutex);
    while (!m_stopping) {
        m_checkpointWake.wait_for(lock, kCheckpointAfter,
                                  [this] { return m_stopping || m_checkpointDue; });
        if (m_stopping || !(m_checkpointDue || m_written))
            continue;
        m_checkpointDue = m_written = false;
        lock.unlock();
        copyWhileWritesGoOn();
        flushBeforeTheHold();
        // Then the few frames written meanwhile, with the requests held back for that moment: a
        // checkpoint that never catches up with the writes never lets the WAL start over, and
        // the file would grow without end. The requests that come meanwhile wait for it
        // (connection()): behind a queue of commits it would find many frames more to copy.
        lock.lock();
        m_flushing = false;
        m_checkpointWaiting = true;
        lock.unlock();
        {
            std::lock_guard writes(m_mutex);
            sqlite3_wal_checkpoint_v2(m_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
        }
        lock.lock();
        m_checkpointWaiting = false;
        m_checkpointLetGo.notify_all();
    }
}

// PASSIVE rounds, as much as readers and the writer allow and never waiting for them, each
// copying what the writes added during the one before: until a round finds few frames new to
// it, or no fewer than the round before (the writes keep up, as they may on a busy CPU), or
// the WAL holds enough pages that more rounds would only let it grow.
void SqliteStore::copyWhileWritesGoOn()
{
    int seen = 0;
    int addedBefore = std::numeric_limits<int>::max();
    for (int round = 0; round < kCheckpointRounds; ++round) {
        int frames = 0;
        int copied = 0;
        if (sqlite3_wal_checkpoint_v2(m_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                      &copied)
            != SQLITE_OK)
            return;
        const int added = frames - seen;
        if (added <= kFramesLeftForTheHold || added >= addedBefore
            || walPages() >= kWalPagesForTheHold)
            return;
        addedBefore = added;
        seen = copied;
    }
}

// SQLite flushes the database file only at the end of a checkpoint that copied every frame:
// left to the held step, that flush would take all the pages the rounds copied (some 10 ms on
// a virtual disk with a thousand of them) with the writes held. Flushed here, beside the
// writes, the file and then the WAL leave the held step the frames written since; a WAL that
// grows to kWalPagesWhileFlushing meanwhile holds the writes back early. Both through the
// checkpointer's own handles of the files, as SQLite would flush them.
void SqliteStore::flushBeforeTheHold()
{
    {
        std::lock_guard lock(m_checkpointMutex);
        m_flushing = true;
    }
    for (const int file : {SQLITE_FCNTL_FILE_POINTER, SQLITE_FCNTL_JOURNAL_POINTER}) {
        sqlite3_file *handle = nullptr;
        if (sqlite3_file_control(m_checkpointDb, "main", file, &handle) == SQLITE_OK && handle
            && handle->pMethods)
            handle->pMethods->xSync(handle, SQLITE_SYNC_NORMAL);
    }
}

int SqliteStore::walPages()
{
    std::lock_guard lock(m_checkpointMutex);
    return m_walPages;
}

std::unique_lock<std::timed_mutex> SqliteStore::connection() const
{
    {
        std::unique_lock lock(m_checkpointMutex);
        m_checkpointLetGo.wait(lock, [this] { return !m_checkpointWaiting; });
    }
    return std::unique_lock(m_mutex);
}

sqlite3_stmt *SqliteStore::prepared(const std::string &sql) const
{
    const auto found = m_prepared.find(sql);
    if (found != m_prepared.end())
        return found->second;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK)
        fail(m_db);
    m_prepared.emplace(sql, statement);
    return statement;
}

void SqliteStore::execute(const std::string &sql) const
{
    Statement statement(m_db, sql);
    while (statement.step() == SQLITE_ROW) { }
}

int SqliteStore::schemaVersion() const
{
    const auto hasTable = [this](const char *name) {
        Statement st(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :name");
        st.bind("name", std::string(name));
        return st.step() == SQLITE_ROW;
    };
    if (hasTable("schema_version")) {
        Statement st(m_db, "SELECT version FROM schema_version");
        return st.step() == SQLITE_ROW ? static_cast<int>(st.integer(0)) : 0;
    }
    return hasTable("analyses") ? 1 : 0;
}

// In one transaction, which also keeps a second service starting on the same file from
// upgrading it at the same time.
void SqliteStore::upgradeSchema()
{
    execute("BEGIN IMMEDIATE");
    try {
        const int version = schemaVersion();
        if (version > kSchemaVersion)
            throw std::runtime_error("the analyses database has schema version "
                                     + std::to_string(version) + ", newer than this program's "
                                     + std::to_string(kSchemaVersion));
        if (version == 0) {
            execute(createTableSql("analyses", analysisColumns(), kTypes));
        } else if (version == 1) {
            execute("ALTER TABLE analyses RENAME TO analyses_version1");
            execute(createTableSql("analyses", analysisColumns(), kTypes));
            execute("INSERT INTO analyses (" + analysisColumnList("", 2) + ") SELECT "
                    + version1Columns() + " FROM analyses_version1");
            execute("DROP TABLE analyses_version1");
        } else {
            for (const std::string &statement : addedColumnsSql(version, kTypes))
                execute(statement);
        }
        if (version < 3)
            execute(createTableSql("sessions", sessionColumns(), kTypes));
        else
            for (const std::string &statement :
                 addedColumnsSql("sessions", sessionColumns(), version, kTypes))
                execute(statement);
        for (const std::string &statement : upgradeStepsSql(version))
            execute(statement);
        if (version < kSchemaVersion) {
            execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            execute("DELETE FROM schema_version");
            execute("INSERT INTO schema_version (version) VALUES (" + std::to_string(kSchemaVersion)
                    + ")");
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStore::insertRow(const AnalysisRow &cells)
{
    // insertSql() names the parameters in the columns' order: each column's place is its own.
    Statement row(m_db, prepared(insertSql()));
    for (std::size_t i = 0; i < cells.size(); ++i)
        row.bindAt(static_cast<int>(i) + 1, cells[i]);
    row.step();
}

void SqliteStore::insert(const std::string &id, const std::string &session, const ReadError &error,
                         const Analysis *a)
{
    const AnalysisRow cells = rowOf(id, session, nowUnix(), error, a);
    const auto lock = connection();
    insertRow(cells);
}

std::string SqliteStore::insertInSession(const std::string &id, const SessionChoice &session,
                                         const ReadError &error, const Analysis *a)
{
    Upload upload(session, rowOf(id, session.fresh, 0, error, a));
    m_uploads.submit(upload);
    return upload.token;
}

void SqliteStore::commitUploads(const std::vector<Upload *> &uploads)
{
    const auto lock = connection();
    Transaction transaction(m_db, prepared("BEGIN IMMEDIATE"), prepared("COMMIT"));
    for (Upload *upload : uploads) {
        // Each upload in a savepoint of its own: one that cannot be kept takes nothing of its
        // own along (its new session) and nothing of the others away.
        Statement(m_db, prepared("SAVEPOINT upload")).step();
        try {
            upload->token = keepUpload(*upload);
            Statement(m_db, prepared("RELEASE upload")).step();
        } catch (...) {
            if (sqlite3_get_autocommit(m_db))
                throw; // SQLite rolled the whole transaction back: none of the batch is kept
            upload->failure = std::current_exception();
            Statement(m_db, prepared("ROLLBACK TO upload")).step();
            Statement(m_db, prepared("RELEASE upload")).step();
        }
    }
    transaction.commit();
}

std::string SqliteStore::keepUpload(Upload &upload)
{
    const long long now = nowUnix();
    std::string token;
    if (!upload.session.sent.empty()) {
        Statement touch(m_db,
                        prepared("UPDATE sessions SET last_used_unix = :now "
                                 "WHERE token = :token"));
        touch.bind("now", now);
        touch.bind("token", upload.session.sent);
        touch.step();
        if (sqlite3_changes(m_db) > 0)
            token = upload.session.sent;
    }
    if (token.empty()) {
        Statement made(m_db, prepared(kInsertSession));
        made.bind("token", upload.session.fresh);
        made.bind("created_unix", now);
        made.step();
        token = upload.session.fresh;
    }
    upload.row.set(AnalysisColumn::Session, token);
    upload.row.set(AnalysisColumn::CreatedUnix, now);
    insertRow(upload.row);
    return token;
}

void SqliteStore::putSession(const std::string &token)
{
    const auto lock = connection();
    Statement row(m_db, prepared(kInsertSession));
    row.bind("token", token);
    row.bind("created_unix", nowUnix());
    row.step();
}

bool SqliteStore::hasSession(const std::string &token) const
{
    const auto lock = connection();
    Statement row(m_db, prepared("SELECT 1 FROM sessions WHERE token = :token"));
    row.bind("token", token);
    return row.step() == SQLITE_ROW;
}

std::size_t SqliteStore::deleteInBatches(const std::string &sql, long long before)
{
    std::size_t deleted = 0;
    while (true) {
        const auto lock = connection(); // taken again for each batch: uploads go on between
        Statement batch(m_db, prepared(sql));
        batch.bind("before", before);
        batch.step();
        const int changed = sqlite3_changes(m_db);
        deleted += static_cast<std::size_t>(changed);
        if (changed == 0)
            return deleted;
    }
}

Expired SqliteStore::removeExpired(long long sessionsUsedBefore,
                                   std::optional<long long> analysesMadeBefore)
{
    const std::string batch = " LIMIT " + std::to_string(kExpiredBatch) + ")";
    Expired expired;
    expired.sessions = deleteInBatches("DELETE FROM sessions WHERE token IN (SELECT token FROM "
                                       "sessions WHERE last_used_unix < :before"
                                           + batch,
                                       sessionsUsedBefore);
    if (analysesMadeBefore)
        expired.analyses = deleteInBatches("DELETE FROM analyses WHERE id IN (SELECT id FROM "
                                           "analyses WHERE created_unix < :before"
                                               + batch,
                                           *analysesMadeBefore);
    return expired;
}

std::optional<StoredAnalysis> SqliteStore::find(const std::string &id) const
{
    const auto lock = connection();
    Statement row(m_db, prepared(selectSql()));
    row.bind("id", id);
    if (row.step() == SQLITE_DONE)
        return std::nullopt;
    AnalysisRow cells;
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = row.cell(static_cast<int>(i), analysisColumns()[i].type);
    return storedOf(cells);
}

// The file is on this machine: the query needs no deadline of its own beyond the wait for
// the connection. It reads the file on a connection of its own, which in WAL mode waits for
// no write.
StoreHealth SqliteStore::check(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_healthMutex, timeout);
    if (!lock.owns_lock())
        return {false, "analyses database: busy for longer than the health check waits"};
    if (!m_healthDb)
        return {false, "analyses database: cannot be opened for reading"};
    try {
        Statement statement(m_healthDb, "SELECT version FROM schema_version");
        statement.step();
        return {true, "ok"};
    } catch (const std::exception &e) {
        return {false, e.what()};
    }
}

} // namespace torvel
