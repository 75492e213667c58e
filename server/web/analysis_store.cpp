// SPDX-License-Identifier: MIT
#include "analysis_store.h"

#include "format_key.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <sqlite3.h>

namespace torvel {
namespace {

constexpr const char *schema = R"(
CREATE TABLE IF NOT EXISTS analyses (
    id TEXT PRIMARY KEY,
    session TEXT NOT NULL,
    created_unix INTEGER NOT NULL,
    error_kind INTEGER NOT NULL,
    error_message TEXT,
    error_line INTEGER,
    name TEXT,
    format TEXT,
    points INTEGER,
    segments INTEGER,
    distance_m REAL,
    ascent_m REAL,
    descent_m REAL,
    min_elevation_m REAL,
    max_elevation_m REAL,
    torvel_index REAL,
    index_is_lower_bound INTEGER,
    category TEXT,
    elapsed_s REAL,
    moving_s REAL,
    grade_bands BLOB,
    profile BLOB
))";

constexpr const char *insertSql
    = "INSERT INTO analyses (id, session, created_unix, error_kind, error_message, error_line,"
      " name, format, points, segments, distance_m, ascent_m, descent_m, min_elevation_m,"
      " max_elevation_m, torvel_index, index_is_lower_bound, category, elapsed_s, moving_s,"
      " grade_bands, profile) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
      " ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)";

constexpr const char *selectSql
    = "SELECT session, error_kind, error_message, error_line, name, format, points, segments,"
      " distance_m, ascent_m, descent_m, min_elevation_m, max_elevation_m, torvel_index,"
      " index_is_lower_bound, category, elapsed_s, moving_s, grade_bands, profile"
      " FROM analyses WHERE id = ?1";

// A prepared statement, finalized when it goes out of scope.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("analyses database: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

void bindText(sqlite3_stmt *s, int i, const std::string &text)
{
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void bindOptional(sqlite3_stmt *s, int i, const std::optional<double> &value)
{
    if (value)
        sqlite3_bind_double(s, i, *value);
    else
        sqlite3_bind_null(s, i);
}

void bindDoubles(sqlite3_stmt *s, int i, const std::vector<double> &values)
{
    // An empty list still binds a zero-length blob, never NULL.
    static const char none = 0;
    const void *data = values.empty() ? static_cast<const void *>(&none) : values.data();
    sqlite3_bind_blob(s, i, data, static_cast<int>(values.size() * sizeof(double)),
                      SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt *s, int i)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                : std::string();
}

std::optional<double> columnOptional(sqlite3_stmt *s, int i)
{
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(s, i);
}

std::vector<double> columnDoubles(sqlite3_stmt *s, int i)
{
    const void *data = sqlite3_column_blob(s, i);
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(s, i));
    std::vector<double> values(bytes / sizeof(double));
    if (data && !values.empty())
        std::memcpy(values.data(), data, values.size() * sizeof(double));
    return values;
}

// Grade bands as five doubles each: direction, from, has-top, top, share.
std::vector<double> packBands(const std::vector<GradeBand> &bands)
{
    std::vector<double> packed;
    packed.reserve(bands.size() * 5);
    for (const GradeBand &band : bands) {
        packed.push_back(static_cast<double>(static_cast<int>(band.direction)));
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
    for (std::size_t i = 0; i + 5 <= packed.size(); i += 5) {
        GradeBand band;
        band.direction = static_cast<GradeBand::Direction>(static_cast<int>(packed[i]));
        band.fromPct = packed[i + 1];
        if (packed[i + 2] != 0.0)
            band.toPct = packed[i + 3];
        band.sharePct = packed[i + 4];
        bands.push_back(band);
    }
    return bands;
}

long long nowUnix()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

AnalysisStore::AnalysisStore(const std::filesystem::path &file)
{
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
        execute(schema);
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

AnalysisStore::~AnalysisStore()
{
    sqlite3_close(m_db);
}

void AnalysisStore::execute(const char *sql)
{
    Statement statement(m_db, sql);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("analyses database: ") + sqlite3_errmsg(m_db));
}

void AnalysisStore::putAnalysis(const std::string &id, const std::string &session,
                                const Analysis &a)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, insertSql);
    sqlite3_stmt *s = st.get();
    bindText(s, 1, id);
    bindText(s, 2, session);
    sqlite3_bind_int64(s, 3, nowUnix());
    sqlite3_bind_int(s, 4, static_cast<int>(ReadError::Kind::None));
    sqlite3_bind_null(s, 5);
    sqlite3_bind_null(s, 6);
    bindText(s, 7, a.name);
    bindText(s, 8, formatKey(a.format));
    sqlite3_bind_int64(s, 9, static_cast<sqlite3_int64>(a.points));
    sqlite3_bind_int64(s, 10, static_cast<sqlite3_int64>(a.segments));
    sqlite3_bind_double(s, 11, a.distanceM);
    bindOptional(s, 12, a.ascentM);
    bindOptional(s, 13, a.descentM);
    bindOptional(s, 14, a.minElevationM);
    bindOptional(s, 15, a.maxElevationM);
    sqlite3_bind_double(s, 16, a.index);
    sqlite3_bind_int(s, 17, a.indexIsLowerBound ? 1 : 0);
    bindText(s, 18, a.category);
    bindOptional(s, 19, a.elapsedS);
    bindOptional(s, 20, a.movingS);
    bindDoubles(s, 21, packBands(a.gradeBands));
    if (a.profile) {
        std::vector<double> flat;
        flat.reserve(a.profile->size() * 2);
        for (const auto &[distance, elevation] : *a.profile) {
            flat.push_back(distance);
            flat.push_back(elevation);
        }
        bindDoubles(s, 22, flat);
    } else {
        sqlite3_bind_null(s, 22);
    }
    if (sqlite3_step(s) != SQLITE_DONE)
        throw std::runtime_error(std::string("analyses database: ") + sqlite3_errmsg(m_db));
}

void AnalysisStore::putError(const std::string &id, const std::string &session,
                             const ReadError &error)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, insertSql);
    sqlite3_stmt *s = st.get();
    bindText(s, 1, id);
    bindText(s, 2, session);
    sqlite3_bind_int64(s, 3, nowUnix());
    // A stored error always reads back as an error, also if given kind None by mistake.
    const auto kind = error.kind == ReadError::Kind::None ? ReadError::Kind::Io : error.kind;
    sqlite3_bind_int(s, 4, static_cast<int>(kind));
    bindText(s, 5, error.message);
    sqlite3_bind_int64(s, 6, error.line);
    for (int i = 7; i <= 22; ++i)
        sqlite3_bind_null(s, i);
    if (sqlite3_step(s) != SQLITE_DONE)
        throw std::runtime_error(std::string("analyses database: ") + sqlite3_errmsg(m_db));
}

std::optional<StoredAnalysis> AnalysisStore::find(const std::string &id) const
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, selectSql);
    sqlite3_stmt *s = st.get();
    bindText(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw std::runtime_error(std::string("analyses database: ") + sqlite3_errmsg(m_db));
    StoredAnalysis stored;
    stored.session = columnText(s, 0);
    const auto kind = static_cast<ReadError::Kind>(sqlite3_column_int(s, 1));
    const auto format = formatFromKey(columnText(s, 5));
    if (kind != ReadError::Kind::None || !format) {
        stored.error.kind = kind == ReadError::Kind::None ? ReadError::Kind::Io : kind;
        stored.error.message = columnText(s, 2);
        stored.error.line = static_cast<long>(sqlite3_column_int64(s, 3));
        return stored;
    }
    Analysis a;
    a.name = columnText(s, 4);
    a.format = *format;
    a.points = static_cast<std::size_t>(sqlite3_column_int64(s, 6));
    a.segments = static_cast<std::size_t>(sqlite3_column_int64(s, 7));
    a.distanceM = sqlite3_column_double(s, 8);
    a.ascentM = columnOptional(s, 9);
    a.descentM = columnOptional(s, 10);
    a.minElevationM = columnOptional(s, 11);
    a.maxElevationM = columnOptional(s, 12);
    a.index = sqlite3_column_double(s, 13);
    a.indexIsLowerBound = sqlite3_column_int(s, 14) != 0;
    a.category = columnText(s, 15);
    a.elapsedS = columnOptional(s, 16);
    a.movingS = columnOptional(s, 17);
    a.gradeBands = unpackBands(columnDoubles(s, 18));
    if (sqlite3_column_type(s, 19) != SQLITE_NULL) {
        const std::vector<double> flat = columnDoubles(s, 19);
        std::vector<std::pair<double, double>> profile;
        profile.reserve(flat.size() / 2);
        for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
            profile.emplace_back(flat[i], flat[i + 1]);
        a.profile = std::move(profile);
    }
    stored.analysis = std::move(a);
    return stored;
}

} // namespace torvel
