// SPDX-License-Identifier: MIT
#include "pg_store.h"

#include "pg_error.h"
#include "pg_transaction.h"
#include "store_row.h"

#include <stdexcept>

namespace torvel {
namespace {

// Column type spellings for the SQL that creates and extends tables, in the order Text, Integer,
// Real, Blob.
constexpr StoreTypes kTypes {"text", "bigint", "double precision", "bytea"};

// The key of the advisory lock that the schema's upgrade holds: "Torvel" in ASCII.
constexpr std::int64_t kSchemaLockKey = 0x546f7276656c;

// How long a request waits for a pooled connection. The pool has one for every thread that
// may ask, so a wait means the server is too slow to answer: then the request fails.
constexpr std::chrono::milliseconds kCheckoutWait {10'000};

// Connections are opened within this, so that a server that is gone is found out quickly.
constexpr std::chrono::milliseconds kConnectTimeout {3'000};

// The parameter type bound for a column's values. The return after the switch covers a value
// outside the four cases.
PgType pgTypeOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return PgType::Text;
    case ColumnType::Integer:
        return PgType::Int8;
    case ColumnType::Real:
        return PgType::Float8;
    case ColumnType::Blob:
        return PgType::Bytea;
    }
    return PgType::Text;
}

// "$1, $2, $3" for a count of 3; empty for 0.
std::string placeholders(std::size_t count)
{
    std::string list;
    for (std::size_t i = 1; i <= count; ++i)
        list += (i > 1 ? ", $" : "$") + std::to_string(i);
    return list;
}

const PgStatement &insertAnalysis()
{
    // Built on the first call. The schema version in the name gives each layout's column list a
    // prepared name of its own.
    static const PgStatement statement = [] {
        PgStatement s {"torvel_insert_analysis_v" + std::to_string(kSchemaVersion),
                       "INSERT INTO analyses (" + analysisColumnList("") + ") VALUES ("
                           + placeholders(analysisColumns().size()) + ")",
                       {}};
        for (const Column &c : analysisColumns())
            s.params.push_back(pgTypeOf(c.type));
        return s;
    }();
    return statement;
}

const PgStatement &findAnalysis()
{
    static const PgStatement statement {"torvel_find_analysis_v" + std::to_string(kSchemaVersion),
                                        "SELECT " + analysisColumnList("")
                                            + " FROM analyses WHERE id = $1",
                                        {PgType::Text}};
    return statement;
}

// An upload's row with the new session it opens, in one statement and so one transaction:
// the analysis's parameters first, then the session's token and time.
const PgStatement &insertAnalysisInNewSession()
{
    // Example with 10 columns: the analysis takes $1 to $10, the token $11, and the time $12,
    // which fills both created_unix and last_used_unix. The two types appended below must follow
    // insertAnalysis's list in that order.
    static const PgStatement statement = [] {
        const std::size_t count = analysisColumns().size();
        PgStatement s {"torvel_insert_analysis_in_new_session_v" + std::to_string(kSchemaVersion),
                       "WITH made AS (INSERT INTO sessions (token, created_unix, last_used_unix) "
                       "VALUES ($"
                           + std::to_string(count + 1) + ", $" + std::to_string(count + 2) + ", $"
                           + std::to_string(count + 2) + ")) INSERT INTO analyses ("
                           + analysisColumnList("") + ") VALUES (" + placeholders(count) + ")",
                       insertAnalysis().params};
        s.params.push_back(PgType::Text);
        s.params.push_back(PgType::Int8);
        return s;
    }();
    return statement;
}

// $2 is bound once and fills both time columns.
const PgStatement kInsertSession {"torvel_insert_session_v5",
                                  "INSERT INTO sessions (token, created_unix, last_used_unix) "
                                  "VALUES ($1, $2, $2)",
                                  {PgType::Text, PgType::Int8}};
const PgStatement kTouchSession {"torvel_touch_session",
                                 "UPDATE sessions SET last_used_unix = $2 WHERE token = $1",
                                 {PgType::Text, PgType::Int8}};
// At most kExpiredBatch rows per execution; removeExpired runs it again until a run deletes
// nothing.
const PgStatement kExpireSessions {"torvel_expire_sessions",
                                   "DELETE FROM sessions WHERE token IN (SELECT token FROM "
                                   "sessions WHERE last_used_unix < $1 LIMIT "
                                       + std::to_string(AnalysisStore::kExpiredBatch) + ")",
                                   {PgType::Int8}};
const PgStatement kExpireAnalyses {"torvel_expire_analyses",
                                   "DELETE FROM analyses WHERE id IN (SELECT id FROM analyses "
                                   "WHERE created_unix < $1 LIMIT "
                                       + std::to_string(AnalysisStore::kExpiredBatch) + ")",
                                   {PgType::Int8}};
const PgStatement kFindSession {
    "torvel_find_session", "SELECT 1 AS found FROM sessions WHERE token = $1", {PgType::Text}};

const PgStatement kSchemaLock {
    "torvel_schema_lock", "SELECT pg_advisory_xact_lock($1)::text AS locked", {PgType::Int8}};
// Only the current schema counts, so a table of the same name in another schema is ignored.
const PgStatement kHasTable {"torvel_has_table",
                             "SELECT count(*) AS n FROM pg_catalog.pg_tables "
                             "WHERE schemaname = current_schema() AND tablename = $1",
                             {PgType::Text}};
const PgStatement kReadVersion {"torvel_read_version", "SELECT version FROM schema_version", {}};

// PostgreSQL's text holds no NUL byte, which a track's name in an old format may (SQLite keeps
// it): it is kept as U+FFFD, the replacement character, rather than refusing the upload.
std::string withoutNul(const std::string &text)
{
    std::string kept;
    kept.reserve(text.size());
    // Each NUL grows the text by two bytes; every other byte is copied unchanged.
    for (const char c : text)
        kept += c == '\0' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    return kept;
}

// The cell's alternative decides the bound type. A cell holding none of the four becomes a NULL
// typed after the column, so the server still gets a type for the parameter.
PgParam paramOf(const Cell &cell, ColumnType type)
{
    if (const auto *text = std::get_if<std::string>(&cell))
        return PgParam::text(withoutNul(*text));
    if (const auto *integer = std::get_if<long long>(&cell))
        return PgParam::int8(*integer);
    if (const auto *real = std::get_if<double>(&cell))
        return PgParam::float8(*real);
    if (const auto *blob = std::get_if<Blob>(&cell))
        return PgParam::bytes(std::string(blob->begin(), blob->end()));
    return PgParam::null(pgTypeOf(type));
}

Cell cellOf(const PgRow &row, const Column &c)
{
    // A NULL reads back as an empty cell; any other value is read by column name as the column's
    // declared type.
    if (row.isNull(c.name))
        return {};
    switch (c.type) {
    case ColumnType::Text:
        return row.text(c.name);
    case ColumnType::Integer:
        return static_cast<long long>(row.int8(c.name));
    case ColumnType::Real:
        return row.float8(c.name);
    case ColumnType::Blob: {
        const std::string bytes = row.bytes(c.name);
        return Blob(bytes.begin(), bytes.end());
    }
    }
    return {};
}

// A statement made of fixed SQL alone (the schema's), prepared under a name of its own.
void executeFixed(PgConnection &connection, const std::string &name, const std::string &sql)
{
    connection.execute(PgStatement {name, sql, {}});
}

bool hasTable(PgConnection &connection, const char *table)
{
    return connection.execute(kHasTable, {PgParam::text(table)}).row(0).int8("n") > 0;
}

// 0 for an empty database, 1 for an analyses table without a version, else the version.
int schemaVersion(PgConnection &connection)
{
    if (hasTable(connection, "schema_version")) {
        const PgResult result = connection.execute(kReadVersion);
        // A schema_version table with no row reads as 0, the same as an empty database.
        return result.rows() ? static_cast<int>(result.row(0).int8("version")) : 0;
    }
    return hasTable(connection, "analyses") ? 1 : 0;
}

// The same steps as the SQLite store's from layout 2 on; a PostgreSQL database never held the
// first layout.
void upgradeSchema(PgConnection &connection)
{
    PgTransaction transaction(connection);
    // The lock is taken before the version is read. A second instance blocks here until the first
    // commits, then reads the new version and returns below without changes.
    connection.execute(kSchemaLock, {PgParam::int8(kSchemaLockKey)});
    const int version = schemaVersion(connection);
    if (version > kSchemaVersion)
        throw std::runtime_error("the analyses database has schema version "
                                 + std::to_string(version) + ", newer than this program's "
                                 + std::to_string(kSchemaVersion));
    if (version == 1)
        throw std::runtime_error("the analyses database has an analyses table but no "
                                 "schema_version: not a layout this program made");
    if (version == kSchemaVersion)
        return; // the guard rolls back the empty transaction, the lock goes with it
    if (version == 0) {
        executeFixed(connection, "torvel_create_analyses",
                     createTableSql("analyses", analysisColumns(), kTypes));
    } else {
        const std::vector<std::string> added = addedColumnsSql(version, kTypes);
        for (std::size_t i = 0; i < added.size(); ++i) // the same list for the same version
            executeFixed(connection,
                         "torvel_upgrade_" + std::to_string(version) + "_" + std::to_string(i),
                         added[i]);
    }
    // The sessions table is created whole for layouts before 3; from 3 on, only its missing
    // columns are added.
    if (version < 3) {
        executeFixed(connection, "torvel_create_sessions",
                     createTableSql("sessions", sessionColumns(), kTypes));
    } else {
        const std::vector<std::string> added
            = addedColumnsSql("sessions", sessionColumns(), version, kTypes);
        for (std::size_t i = 0; i < added.size(); ++i)
            executeFixed(connection,
                         "torvel_upgrade_sessions_" + std::to_string(version) + "_"
                             + std::to_string(i),
                         added[i]);
    }
    const std::vector<std::string> steps = upgradeStepsSql(version);
    for (std::size_t i = 0; i < steps.size(); ++i)
        executeFixed(connection,
                     "torvel_upgrade_steps_" + std::to_string(version) + "_" + std::to_string(i),
                     steps[i]);
    // Only a new database lacks the table: a version of 2 or more was read from it.
    if (version == 0)
        executeFixed(connection, "torvel_create_schema_version",
                     "CREATE TABLE schema_version (version bigint NOT NULL)");
    // Deleting first leaves exactly one row, holding kSchemaVersion.
    executeFixed(connection, "torvel_clear_schema_version", "DELETE FROM schema_version");
    connection.execute({"torvel_write_schema_version",
                        "INSERT INTO schema_version (version) VALUES ($1)",
                        {PgType::Int8}},
                       {PgParam::int8(kSchemaVersion)});
    // Every step and the new version become visible together; an exception before this point
    // leaves the transaction uncommitted.
    transaction.commit();
}

PgSettings withStoreTimeouts(PgSettings settings)
{
    // Only the connect timeout is replaced; every other setting stays as passed.
    settings.connectTimeout = kConnectTimeout;
    return settings;
}

} // namespace

PgStore::PgStore(PgSettings settings, std::size_t connections)
    : m_pool(withStoreTimeouts(std::move(settings)), connections)
{
    // Other exceptions, such as a newer or unknown layout, leave the constructor.
    try {
        ensureSchema();
    } catch (const PgConnectionLost &) {
        // Not reachable now: the first call that reaches it brings the schema up to date.
    } catch (const PgCheckoutTimeout &) { }
}

void PgStore::ensureSchema() const
{
    // Checked once without the lock for the common case, then again under it so that callers
    // racing to be first upgrade once. The flag is set only after upgradeSchema returns, so a
    // failed upgrade is tried again on the next call.
    if (m_schemaReady)
        return;
    std::lock_guard lock(m_schemaMutex);
    if (m_schemaReady)
        return;
    PgLease lease = m_pool.checkout(kCheckoutWait);
    upgradeSchema(*lease);
    m_schemaReady = true;
}

template<typename Work> auto PgStore::withConnection(Work work) const
{
    try {
        // Inside the try, so the upgrade's lost connections and checkout timeouts are turned into
        // StoreUnavailable too.
        ensureSchema();
        PgLease lease = m_pool.checkout(kCheckoutWait);
        return work(*lease);
    } catch (const PgConnectionLost &e) {
        throw StoreUnavailable(e.what());
    } catch (const PgCheckoutTimeout &e) {
        throw StoreUnavailable(e.what());
    } catch (const PgStatementError &e) {
        const std::string &state = e.sqlstate();
        if (state == "53100") // disk_full
            throw StoreFull(e.what());
        // The server's own statement timeout, or out of connections or memory: busy, not broken.
        if (state == "57014" || state.rfind("53", 0) == 0)
            throw StoreUnavailable(e.what());
        // Any other statement error leaves unchanged.
        throw;
    }
}

namespace {

std::vector<PgParam> paramsOf(const AnalysisRow &cells)
{
    std::vector<PgParam> params;
    // Two more slots for the token and time that insertInSession may append.
    params.reserve(cells.size() + 2);
    for (std::size_t i = 0; i < cells.size(); ++i)
        params.push_back(paramOf(cells[i], analysisColumns()[i].type));
    return params;
}

} // namespace

void PgStore::insert(const std::string &id, const std::string &session, const ReadError &error,
                     const Analysis *a)
{
    // The row is built before any connection is taken.
    const std::vector<PgParam> params = paramsOf(rowOf(id, session, nowUnix(), error, a));
    withConnection([&](PgConnection &connection) { connection.execute(insertAnalysis(), params); });
}

std::string PgStore::insertInSession(const std::string &id, const SessionChoice &session,
                                     const ReadError &error, const Analysis *a)
{
    const long long now = nowUnix();
    return withConnection([&](PgConnection &connection) {
        // The sent token counts only if the UPDATE changed a row. Example: a sent token not in the
        // table changes 0 rows, so the fresh token is used and its session is made with the
        // analysis in one statement.
        const bool known = !session.sent.empty()
            && connection.execute(kTouchSession, {PgParam::text(session.sent), PgParam::int8(now)})
                    .affectedRows()
                > 0;
        std::string token = known ? session.sent : session.fresh;
        std::vector<PgParam> params = paramsOf(rowOf(id, token, now, error, a));
        if (known) {
            connection.execute(insertAnalysis(), params);
        } else {
            params.push_back(PgParam::text(token));
            params.push_back(PgParam::int8(now));
            connection.execute(insertAnalysisInNewSession(), params);
        }
        return token;
    });
}

Expired PgStore::removeExpired(long long sessionsUsedBefore,
                               std::optional<long long> analysesMadeBefore)
{
    // A statement at a time: each its own transaction, so that uploads go on between.
    const auto inBatches = [this](const PgStatement &statement, long long before) {
        std::size_t deleted = 0;
        while (true) {
            // Each batch takes its own pooled connection. Example: 2,500 expired rows with a batch
            // of 1,000 delete 1,000, 1,000, 500 and then 0, giving 2,500.
            const std::size_t batch = withConnection([&](PgConnection &connection) {
                return connection.execute(statement, {PgParam::int8(before)}).affectedRows();
            });
            deleted += batch;
            if (batch == 0)
                return deleted;
        }
    };
    Expired expired;
    expired.sessions = inBatches(kExpireSessions, sessionsUsedBefore);
    // Analyses are removed only when a cutoff is given; otherwise the count stays as Expired's
    // default.
    if (analysesMadeBefore)
        expired.analyses = inBatches(kExpireAnalyses, *analysesMadeBefore);
    return expired;
}

std::optional<StoredAnalysis> PgStore::find(const std::string &id) const
{
    return withConnection([&](PgConnection &connection) -> std::optional<StoredAnalysis> {
        const PgResult result = connection.execute(findAnalysis(), {PgParam::text(id)});
        if (result.rows() == 0)
            return std::nullopt;
        const PgRow row = result.row(0);
        AnalysisRow cells;
        // Cells are read in analysisColumns' order, the order of findAnalysis's SELECT list.
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = cellOf(row, analysisColumns()[i]);
        return storedOf(cells);
    });
}

void PgStore::putSession(const std::string &token)
{
    withConnection([&](PgConnection &connection) {
        // One timestamp fills both times of the new session.
        connection.execute(kInsertSession, {PgParam::text(token), PgParam::int8(nowUnix())});
    });
}

bool PgStore::hasSession(const std::string &token) const
{
    return withConnection([&](PgConnection &connection) {
        return connection.execute(kFindSession, {PgParam::text(token)}).rows() > 0;
    });
}

StoreHealth PgStore::check(std::chrono::milliseconds timeout) const
{
    // Goes to the pool directly, not through withConnection: a health check neither waits for the
    // schema's upgrade nor has its errors mapped.
    const PgHealth health = m_pool.ping(timeout);
    return {health.ok, health.detail};
}

} // namespace torvel
