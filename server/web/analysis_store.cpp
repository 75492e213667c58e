// SPDX-License-Identifier: MIT
#include "analysis_store.h"

#include "format_key.h"
#include "read_errors.h"
#include "stored_details.h"

#include <chrono>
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

// Version 1 was the first layout: error_kind an integer (the enum's order then), no version
// table. Version 2 keeps error_kind as errorKindKey's names and the version in schema_version.
// Version 3 adds the sessions table: the tokens the service issued (none are carried over
// from the analyses of older files: those may hold tokens that clients chose themselves).
// Version 4 adds the route's details (estimated time, climbs, splits, map, reverse figures):
// a row kept before has them NULL, and reads back as an analysis without details.
constexpr int kSchemaVersion = 4;

// IF NOT EXISTS lets the same statement serve both a new file and an upgrade from layouts 1 and 2.
constexpr const char *kCreateSessions
    = "CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, "
      "created_unix INTEGER NOT NULL)";

struct Column
{
    const char *name; // also the insert's parameter, ":" + name
    const char *type;
    // Insert and select name only the columns with since up to kSchemaVersion, and an upgrade adds
    // those with since above the file's version.
    int since = 1; // the layout that added it
};

// The analyses table, written once: the create, the insert and the select are made from it.
constexpr Column kColumns[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"session", "TEXT NOT NULL"},
    {"created_unix", "INTEGER NOT NULL"},
    {"error_kind", "TEXT NOT NULL"},
    {"error_message", "TEXT"},
    {"error_line", "INTEGER"},
    {"name", "TEXT"},
    {"format", "TEXT"},
    {"points", "INTEGER"},
    {"segments", "INTEGER"},
    {"distance_m", "REAL"},
    {"ascent_m", "REAL"},
    {"descent_m", "REAL"},
    {"min_elevation_m", "REAL"},
    {"max_elevation_m", "REAL"},
    {"torvel_index", "REAL"},
    {"index_is_lower_bound", "INTEGER"},
    {"category", "TEXT"},
    {"elapsed_s", "REAL"},
    {"moving_s", "REAL"},
    {"grade_bands", "BLOB"},
    {"profile", "BLOB"},
    {"estimated_time_s", "REAL", 4},
    {"estimated_time_is_lower_bound", "INTEGER", 4},
    {"effort_level", "INTEGER", 4},
    {"climbs", "BLOB", 4},
    {"splits", "BLOB", 4},
    {"min_latitude", "REAL", 4},
    {"min_longitude", "REAL", 4},
    {"max_latitude", "REAL", 4},
    {"max_longitude", "REAL", 4},
    {"map_mean_latitude", "REAL", 4},
    {"map_path", "BLOB", 4},
    {"reverse_index", "REAL", 4},
    {"reverse_ascent_m", "REAL", 4},
    {"reverse_descent_m", "REAL", 4},
    {"reverse_estimated_time_s", "REAL", 4},
    {"reverse_effort_level", "INTEGER", 4},
    {"pace_vs_estimate", "REAL", 4},
};

// The columns of the layout `version`, each name after prefix.
std::string columnList(const char *prefix, int version = kSchemaVersion)
{
    // With prefix ":" this gives ":id, :session, ...", the insert's parameters. With version 2 it
    // gives the 22 columns whose since is 1, in table order.
    std::string list;
    for (const Column &c : kColumns)
        if (c.since <= version)
            list += (list.empty() ? "" : ", ") + std::string(prefix) + c.name;
    return list;
}

std::string createSql(const char *table)
{
    std::string sql = "CREATE TABLE " + std::string(table) + " (";
    for (const Column &c : kColumns)
        sql += std::string(&c == kColumns ? "" : ", ") + c.name + " " + c.type;
    return sql + ")";
}

const std::string &insertSql()
{
    // The statement text is built on the first call and then shared; a static local is initialised
    // once even when threads race to it.
    static const std::string sql
        = "INSERT INTO analyses (" + columnList("") + ") VALUES (" + columnList(":") + ")";
    return sql;
}

const std::string &selectSql()
{
    static const std::string sql = "SELECT " + columnList("") + " FROM analyses WHERE id = :id";
    return sql;
}

// Version 1's error_kind integers, the order ReadError::Kind had then.
constexpr const char *kVersion1Kinds[]
    = {"none", "unknown_format", "malformed_xml", "no_points", "too_many_points", "other_datum",
       "io",   "malformed_text"};

// Version 1's rows as version 2's columns.
std::string version1Columns()
{
    // Maps the old integers to keys inside SQL. For example, 2 becomes 'malformed_xml', and an
    // integer outside 0 to 7 becomes 'io'. The list keeps columnList("", 2)'s order so that INSERT
    // ... SELECT lines up.
    std::string kindAsKey = "CASE error_kind";
    for (std::size_t i = 0; i < std::size(kVersion1Kinds); ++i)
        kindAsKey += " WHEN " + std::to_string(i) + " THEN '" + kVersion1Kinds[i] + "'";
    kindAsKey += " ELSE 'io' END";
    std::string list;
    for (const Column &c : kColumns)
        if (c.since <= 2)
            list += (list.empty() ? "" : ", ")
                + (std::string_view(c.name) == "error_kind" ? kindAsKey : std::string(c.name));
    return list;
}

// The columns added after layout `version`, as ALTER TABLE statements.
std::vector<std::string> addedColumns(int version)
{
    // A file of version 2 or 3 gets 17 ALTER statements and one of version 4 gets none. Added
    // columns are NULL in existing rows, which find reads as an analysis without details.
    std::vector<std::string> statements;
    for (const Column &c : kColumns)
        if (c.since > version)
            statements.push_back("ALTER TABLE analyses ADD COLUMN " + std::string(c.name) + " "
                                 + c.type);
    return statements;
}

[[noreturn]] void fail(sqlite3 *db)
{
    const std::string what = std::string("analyses database: ") + sqlite3_errmsg(db);
    // A full disk becomes StoreFull, apart from other failures, so that callers can catch it
    // alone.
    if (sqlite3_errcode(db) == SQLITE_FULL)
        throw StoreFull(what);
    throw std::runtime_error(what);
}

// The database and its journal files for the service's user alone: a new file is made 0600
// before SQLite opens it (SQLite gives its -wal and -shm files the database's mode), and
// files that were wider are narrowed.
void makePrivate(const std::filesystem::path &file)
{
    // The file is created here with mode 0600, before SQLite creates it with its own mode. fchmod
    // sets 0600 exactly, whatever the umask or an existing file's mode. If open fails, SQLite's
    // open below reports the problem.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // chmod on a journal file that does not exist fails, and its result is not used.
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
        // When preparing fails, the throw leaves the constructor, so the destructor never runs for
        // this object.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(db);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(const char *name, const std::string &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as
        // std::string(errorKindKey(...)) may be gone before step.
        sqlite3_bind_text(m_stmt, index(name), text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(const char *name, long long value) { sqlite3_bind_int64(m_stmt, index(name), value); }
    void bind(const char *name, double value) { sqlite3_bind_double(m_stmt, index(name), value); }
    void bind(const char *name, const std::optional<double> &value)
    {
        // An unset value binds nothing, and a freshly prepared statement's parameters are NULL, so
        // the column is stored as NULL.
        if (value)
            bind(name, *value);
    }
    // An empty list still binds a zero-length blob, never NULL.
    void bind(const char *name, const std::vector<double> &values)
    {
        static const char none = 0;
        // sqlite3_bind_blob stores NULL when given a null pointer, so an empty list points at a
        // static byte with length 0.
        const void *data = values.empty() ? static_cast<const void *>(&none) : values.data();
        sqlite3_bind_blob(m_stmt, index(name), data,
                          static_cast<int>(values.size() * sizeof(double)), SQLITE_TRANSIENT);
    }

    // SQLITE_ROW or SQLITE_DONE; throws on anything else.
    int step()
    {
        const int rc = sqlite3_step(m_stmt);
        // SQLITE_BUSY after the busy timeout and constraint failures, such as a duplicate id or
        // token, end here in fail.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(m_db);
        return rc;
    }

    // The current row's columns, by the name the query gives them.
    int column(const char *name) const
    {
        // A linear search by name on every read; the select names its columns plainly, so a result
        // column's name is the table column's name.
        for (int i = 0; i < sqlite3_column_count(m_stmt); ++i) {
            if (std::strcmp(sqlite3_column_name(m_stmt, i), name) == 0)
                return i;
        }
        // Asking for a column the query does not return is a mistake in the code, not in the data.
        throw std::logic_error(std::string("analyses database: no column ") + name);
    }
    bool isNull(const char *name) const
    {
        return sqlite3_column_type(m_stmt, column(name)) == SQLITE_NULL;
    }
    std::string text(const char *name) const
    {
        const int i = column(name);
        // NULL gives a null pointer and so an empty string; the length comes from
        // sqlite3_column_bytes so that embedded NUL bytes are kept.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i)))
                    : std::string();
    }
    long long integer(const char *name) const { return sqlite3_column_int64(m_stmt, column(name)); }
    double real(const char *name) const { return sqlite3_column_double(m_stmt, column(name)); }
    std::optional<double> optionalReal(const char *name) const
    {
        return isNull(name) ? std::nullopt : std::optional<double>(real(name));
    }
    std::vector<double> doubles(const char *name) const
    {
        const int i = column(name);
        const void *data = sqlite3_column_blob(m_stmt, i);
        const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i));
        // A length that is not a multiple of 8 drops its last bytes, and NULL gives an empty list.
        // The blob is fetched before its byte count, the order SQLite asks for.
        std::vector<double> values(bytes / sizeof(double));
        if (data && !values.empty())
            std::memcpy(values.data(), data, values.size() * sizeof(double));
        return values;
    }

private:
    int index(const char *name) const
    {
        const std::string parameter = std::string(":") + name;
        const int i = sqlite3_bind_parameter_index(m_stmt, parameter.c_str());
        // Index 0 means the statement has no such parameter.
        if (i == 0)
            throw std::logic_error("analyses database: no parameter " + parameter);
        return i;
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// A grade band's direction as the blob keeps it, whatever the order of the enum.
double directionCode(GradeBand::Direction direction)
{
    // Fixed codes, so stored blobs read back the same even if the enum's order changes.
    switch (direction) {
    case GradeBand::Direction::Flat:
        return 0;
    case GradeBand::Direction::Up:
        return 1;
    case GradeBand::Direction::Down:
        return 2;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

GradeBand::Direction directionOf(double code)
{
    // Any other code, such as 0 or a stray 7, reads as Flat.
    return code == 1 ? GradeBand::Direction::Up
        : code == 2  ? GradeBand::Direction::Down
                     : GradeBand::Direction::Flat;
}

// Grade bands as five doubles each: direction, from, has-top, top, share.
std::vector<double> packBands(const std::vector<GradeBand> &bands)
{
    std::vector<double> packed;
    packed.reserve(bands.size() * 5);
    for (const GradeBand &band : bands) {
        // For example, Up from 4 to 8 with a share of 12.5 packs as {1, 4, 1, 8, 12.5}, and an
        // open-ended Down band from 10 packs as {2, 10, 0, 0, share}.
        packed.push_back(directionCode(band.direction));
        packed.push_back(band.fromPct);
        packed.push_back(band.toPct ? 1.0 : 0.0);
        packed.push_back(band.toPct.value_or(0.0));
        packed.push_back(band.sharePct);
    }
    return packed;
}

std::vector<GradeBand> unpackBands(const std::vector<double> &packed)
{
    std::vector<GradeBand> bands;
    // Only whole groups of five are read: a blob of 12 doubles gives two bands and drops the last
    // two values.
    for (std::size_t i = 0; i + 5 <= packed.size(); i += 5) {
        GradeBand band;
        band.direction = directionOf(packed[i]);
        band.fromPct = packed[i + 1];
        if (packed[i + 2] != 0.0)
            band.toPct = packed[i + 3];
        band.sharePct = packed[i + 4];
        bands.push_back(band);
    }
    return bands;
}

// The profile as distance, elevation, distance, elevation...
std::vector<double> packProfile(const std::vector<std::pair<double, double>> &profile)
{
    std::vector<double> flat;
    flat.reserve(profile.size() * 2);
    for (const auto &[distance, elevation] : profile) {
        flat.push_back(distance);
        flat.push_back(elevation);
    }
    return flat;
}

std::vector<std::pair<double, double>> unpackProfile(const std::vector<double> &flat)
{
    std::vector<std::pair<double, double>> profile;
    profile.reserve(flat.size() / 2);
    // An odd last value has no partner and is dropped.
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
        profile.emplace_back(flat[i], flat[i + 1]);
    return profile;
}

void bindDetails(Statement &row, const RouteDetails &d)
{
    // Fills the version-4 columns of a row that has details; any optional value that is unset
    // stays NULL.
    row.bind("estimated_time_s", d.estimatedTimeS);
    row.bind("estimated_time_is_lower_bound", d.estimatedTimeIsLowerBound ? 1LL : 0LL);
    row.bind("effort_level", static_cast<long long>(d.effortLevel));
    row.bind("climbs", packClimbs(d.climbs));
    row.bind("splits", packSplits(d.splits));
    row.bind("min_latitude", d.bbox.minLatitude);
    row.bind("min_longitude", d.bbox.minLongitude);
    row.bind("max_latitude", d.bbox.maxLatitude);
    row.bind("max_longitude", d.bbox.maxLongitude);
    row.bind("map_mean_latitude", d.map.meanLatitude);
    row.bind("map_path", packMapSegments(d.map.segments));
    row.bind("reverse_index", d.reverse.index);
    row.bind("reverse_ascent_m", d.reverse.ascentM);
    row.bind("reverse_descent_m", d.reverse.descentM);
    row.bind("reverse_estimated_time_s", d.reverse.estimatedTimeS);
    row.bind("reverse_effort_level", static_cast<long long>(d.reverse.effortLevel));
    row.bind("pace_vs_estimate", d.paceVsEstimate);
}

RouteDetails readDetails(const Statement &row)
{
    // Called only for a row whose estimated_time_s is not NULL; rows kept before version 4 have it
    // NULL.
    RouteDetails d;
    d.estimatedTimeS = row.real("estimated_time_s");
    d.estimatedTimeIsLowerBound = row.integer("estimated_time_is_lower_bound") != 0;
    d.effortLevel = static_cast<int>(row.integer("effort_level"));
    d.climbs = unpackClimbs(row.doubles("climbs"));
    d.splits = unpackSplits(row.doubles("splits"));
    d.bbox = {row.real("min_latitude"), row.real("min_longitude"), row.real("max_latitude"),
              row.real("max_longitude")};
    d.map.meanLatitude = row.real("map_mean_latitude");
    d.map.segments = unpackMapSegments(row.doubles("map_path"));
    d.reverse.index = row.real("reverse_index");
    d.reverse.ascentM = row.optionalReal("reverse_ascent_m");
    d.reverse.descentM = row.optionalReal("reverse_descent_m");
    d.reverse.estimatedTimeS = row.real("reverse_estimated_time_s");
    d.reverse.effortLevel = static_cast<int>(row.integer("reverse_effort_level"));
    d.paceVsEstimate = row.optionalReal("pace_vs_estimate");
    return d;
}

long long nowUnix()
{
    // Whole seconds since the Unix epoch, by the system clock.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

AnalysisStore::AnalysisStore(const std::filesystem::path &file)
{
    // Done before sqlite3_open_v2 so that SQLite finds the file already private and gives its -wal
    // and -shm files the same mode.
    makePrivate(file);
    // FULLMUTEX puts SQLite in serialized mode for this connection; m_mutex also keeps each
    // statement's prepare, bind and step together.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 leaves m_db null only when it could not allocate a handle; otherwise the
        // handle must be closed even though the open failed.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open the analyses database " + file.string() + ": " + why);
    }
    try {
        // Waits up to 5000 ms for another connection's lock before a statement fails with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
        // In WAL mode readers do not block the writer, and NORMAL syncing keeps a WAL database
        // consistent after a crash.
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=NORMAL");
        upgradeSchema();
    } catch (...) {
        // The constructor is throwing, so the destructor will not close the handle; it is closed
        // here.
        sqlite3_close(m_db);
        throw;
    }
}

AnalysisStore::~AnalysisStore()
{
    sqlite3_close(m_db);
}

void AnalysisStore::execute(const std::string &sql)
{
    Statement statement(m_db, sql);
    while (statement.step() == SQLITE_ROW) { }
}

int AnalysisStore::schemaVersion()
{
    const auto hasTable = [this](const char *name) {
        Statement st(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :name");
        st.bind("name", std::string(name));
        return st.step() == SQLITE_ROW;
    };
    // An empty schema_version table counts as version 0. A file with analyses but no version table
    // is version 1, and a file with neither is new.
    if (hasTable("schema_version")) {
        Statement st(m_db, "SELECT version FROM schema_version");
        return st.step() == SQLITE_ROW ? static_cast<int>(st.integer("version")) : 0;
    }
    return hasTable("analyses") ? 1 : 0;
}

// In one transaction, which also keeps a second service starting on the same file from
// upgrading it at the same time.
void AnalysisStore::upgradeSchema()
{
    // IMMEDIATE takes the write lock at once, so a second process waits here, up to the busy
    // timeout, instead of reading a version that is about to change.
    execute("BEGIN IMMEDIATE");
    try {
        const int version = schemaVersion();
        // The throw leads to ROLLBACK below, leaving the file untouched.
        if (version > kSchemaVersion)
            throw std::runtime_error("the analyses database has schema version "
                                     + std::to_string(version) + ", newer than this program's "
                                     + std::to_string(kSchemaVersion));
        if (version == 0) {
            execute(createSql("analyses"));
            execute(kCreateSessions);
        } else if (version == 1) {
            // error_kind turns from integers into text, and SQLite cannot change a column's type,
            // so the rows are copied into a new table. Their version-3 and version-4 columns stay
            // NULL.
            execute("ALTER TABLE analyses RENAME TO analyses_version1");
            execute(createSql("analyses"));
            execute("INSERT INTO analyses (" + columnList("", 2) + ") SELECT " + version1Columns()
                    + " FROM analyses_version1");
            execute("DROP TABLE analyses_version1");
        } else {
            // Layouts 2 and 3 gain their missing columns; layout 4 gets no statements.
            for (const std::string &statement : addedColumns(version))
                execute(statement);
        }
        // Layout 0 made the sessions table above, and layout 3 already has it.
        if (version > 0 && version < 3)
            execute(kCreateSessions);
        if (version < kSchemaVersion) {
            execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            // Leaves exactly one row holding the current version.
            execute("DELETE FROM schema_version");
            execute("INSERT INTO schema_version (version) VALUES (" + std::to_string(kSchemaVersion)
                    + ")");
        }
        execute("COMMIT");
    } catch (...) {
        // The result of ROLLBACK is ignored so that the original exception is the one that
        // propagates.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void AnalysisStore::putAnalysis(const std::string &id, const std::string &session,
                                const Analysis &a)
{
    // A default ReadError supplies error_kind. find reads a row as an analysis only when that kind
    // is None and format is a known key.
    insert(id, session, ReadError {}, &a);
}

void AnalysisStore::putError(const std::string &id, const std::string &session,
                             const ReadError &error)
{
    // A stored error always reads back as an error, also if given kind None by mistake.
    ReadError stored = error;
    if (stored.kind == ReadError::Kind::None)
        stored.kind = ReadError::Kind::Io;
    insert(id, session, stored, nullptr);
}

void AnalysisStore::insert(const std::string &id, const std::string &session,
                           const ReadError &error, const Analysis *a)
{
    std::lock_guard lock(m_mutex);
    // Prepared again for each insert and finalized when the function returns, still inside the
    // lock.
    Statement row(m_db, insertSql());
    row.bind("id", id);
    row.bind("session", session);
    row.bind("created_unix", nowUnix());
    row.bind("error_kind", std::string(errorKindKey(error.kind)));
    // An error row leaves every analysis column NULL, and an analysis row leaves error_message and
    // error_line NULL.
    if (!a) {
        row.bind("error_message", error.message);
        row.bind("error_line", static_cast<long long>(error.line));
    } else {
        row.bind("name", a->name);
        row.bind("format", std::string(formatKey(a->format)));
        row.bind("points", static_cast<long long>(a->points));
        row.bind("segments", static_cast<long long>(a->segments));
        row.bind("distance_m", a->distanceM);
        row.bind("ascent_m", a->ascentM);
        row.bind("descent_m", a->descentM);
        row.bind("min_elevation_m", a->minElevationM);
        row.bind("max_elevation_m", a->maxElevationM);
        row.bind("torvel_index", a->index);
        row.bind("index_is_lower_bound", a->indexIsLowerBound ? 1LL : 0LL);
        row.bind("category", a->category);
        row.bind("elapsed_s", a->elapsedS);
        row.bind("moving_s", a->movingS);
        row.bind("grade_bands", packBands(a->gradeBands));
        // An absent profile stays NULL, while a present but empty one is a zero-length blob, so
        // find can tell the two apart.
        if (a->profile)
            row.bind("profile", packProfile(*a->profile));
        if (a->details)
            bindDetails(row, *a->details);
    }
    // A second row with the same id breaks the primary key, and step throws.
    row.step();
}

void AnalysisStore::putSession(const std::string &token)
{
    std::lock_guard lock(m_mutex);
    Statement row(m_db,
                  "INSERT INTO sessions (token, created_unix) VALUES (:token, :created_unix)");
    row.bind("token", token);
    row.bind("created_unix", nowUnix());
    // A token already stored breaks the primary key, and step throws.
    row.step();
}

bool AnalysisStore::hasSession(const std::string &token) const
{
    std::lock_guard lock(m_mutex);
    Statement row(m_db, "SELECT 1 FROM sessions WHERE token = :token");
    row.bind("token", token);
    return row.step() == SQLITE_ROW;
}

std::optional<StoredAnalysis> AnalysisStore::find(const std::string &id) const
{
    std::lock_guard lock(m_mutex);
    Statement row(m_db, selectSql());
    row.bind("id", id);
    // id is the primary key, so at most one row comes back.
    if (row.step() == SQLITE_DONE)
        return std::nullopt;
    StoredAnalysis stored;
    stored.session = row.text("session");
    // Text that names no kind reads as Io.
    const auto kind = errorKindFromKey(row.text("error_kind")).value_or(ReadError::Kind::Io);
    const auto format = formatFromKey(row.text("format"));
    // A row whose kind is None but whose format is NULL or unknown reads as an Io error rather
    // than as an analysis.
    if (kind != ReadError::Kind::None || !format) {
        stored.error.kind = kind == ReadError::Kind::None ? ReadError::Kind::Io : kind;
        stored.error.message = row.text("error_message");
        stored.error.line = static_cast<long>(row.integer("error_line"));
        return stored;
    }
    Analysis a;
    a.name = row.text("name");
    a.format = *format;
    a.points = static_cast<std::size_t>(row.integer("points"));
    a.segments = static_cast<std::size_t>(row.integer("segments"));
    a.distanceM = row.real("distance_m");
    // NULL gives an empty optional, where real() would give 0.0.
    a.ascentM = row.optionalReal("ascent_m");
    a.descentM = row.optionalReal("descent_m");
    a.minElevationM = row.optionalReal("min_elevation_m");
    a.maxElevationM = row.optionalReal("max_elevation_m");
    a.index = row.real("torvel_index");
    a.indexIsLowerBound = row.integer("index_is_lower_bound") != 0;
    a.category = row.text("category");
    a.elapsedS = row.optionalReal("elapsed_s");
    a.movingS = row.optionalReal("moving_s");
    a.gradeBands = unpackBands(row.doubles("grade_bands"));
    if (!row.isNull("profile"))
        a.profile = unpackProfile(row.doubles("profile"));
    // estimated_time_s decides whether the row has details; rows kept before version 4 have it
    // NULL and read back without details.
    if (!row.isNull("estimated_time_s"))
        a.details = readDetails(row);
    stored.analysis = std::move(a);
    return stored;
}

} // namespace torvel
