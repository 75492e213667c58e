// SPDX-License-Identifier: MIT
#include "sqlite_store.h"

#include "store_row.h"

#include <cstring>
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

// A prepared statement, finalized when it goes out of scope; parameters bound by name.
class Statement
{
public:
    Statement(sqlite3 *db, const std::string &sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(db);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(const char *name, const std::string &text)
    {
        sqlite3_bind_text(m_stmt, index(name), text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(const char *name, long long value) { sqlite3_bind_int64(m_stmt, index(name), value); }
    // A NULL cell stays unbound, which is NULL. An empty list of doubles still binds a
    // zero-length blob, never NULL.
    void bind(const char *name, const Cell &cell)
    {
        const int i = index(name);
        if (const auto *text = std::get_if<std::string>(&cell))
            sqlite3_bind_text(m_stmt, i, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        else if (const auto *integer = std::get_if<long long>(&cell))
            sqlite3_bind_int64(m_stmt, i, *integer);
        else if (const auto *real = std::get_if<double>(&cell))
            sqlite3_bind_double(m_stmt, i, *real);
        else if (const auto *values = std::get_if<std::vector<double>>(&cell)) {
            static const char none = 0;
            const void *data = values->empty() ? static_cast<const void *>(&none) : values->data();
            sqlite3_bind_blob(m_stmt, i, data, static_cast<int>(values->size() * sizeof(double)),
                              SQLITE_TRANSIENT);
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
            const void *data = sqlite3_column_blob(m_stmt, i);
            const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i));
            std::vector<double> values(bytes / sizeof(double));
            if (data && !values.empty())
                std::memcpy(values.data(), data, values.size() * sizeof(double));
            return values;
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
};

} // namespace

SqliteStore::SqliteStore(const std::filesystem::path &file)
{
    makePrivate(file);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open the analyses database " + file.string() + ": " + why);
    }
    try {
        sqlite3_busy_timeout(m_db, 5000);
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=NORMAL");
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
}

SqliteStore::~SqliteStore()
{
    sqlite3_close(m_healthDb);
    sqlite3_close(m_db);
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

void SqliteStore::insert(const std::string &id, const std::string &session, const ReadError &error,
                         const Analysis *a)
{
    const AnalysisRow cells = rowOf(id, session, nowUnix(), error, a);
    std::lock_guard lock(m_mutex);
    Statement row(m_db, insertSql());
    for (std::size_t i = 0; i < cells.size(); ++i)
        row.bind(analysisColumns()[i].name, cells[i]);
    row.step();
}

void SqliteStore::putSession(const std::string &token)
{
    std::lock_guard lock(m_mutex);
    Statement row(m_db,
                  "INSERT INTO sessions (token, created_unix) VALUES (:token, :created_unix)");
    row.bind("token", token);
    row.bind("created_unix", nowUnix());
    row.step();
}

bool SqliteStore::hasSession(const std::string &token) const
{
    std::lock_guard lock(m_mutex);
    Statement row(m_db, "SELECT 1 FROM sessions WHERE token = :token");
    row.bind("token", token);
    return row.step() == SQLITE_ROW;
}

std::optional<StoredAnalysis> SqliteStore::find(const std::string &id) const
{
    std::lock_guard lock(m_mutex);
    Statement row(m_db, selectSql());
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
