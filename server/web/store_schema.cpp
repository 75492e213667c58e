// SPDX-License-Identifier: MIT
#include "store_schema.h"

#include "format_key.h"
#include "read_errors.h"
#include "stored_details.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace torvel {
namespace {

using T = ColumnType;

// Describes the analyses and sessions tables as column lists and turns them into SQL and rows.
// Each Column has a name, a ColumnType that StoreTypes::of maps to the store's type name, a
// constraint and a since version. createTableSql builds a table, addedColumnsSql the ALTER
// statements that bring an older one up to date, and analysisColumnList the columns a version has.
// AnalysisRow keeps one Cell per analysis column, found by name. rowOf flattens an Analysis or a
// read error into a row, and storedOf rebuilds one from it, storing lists as vectors of doubles.
const std::vector<Column> kAnalysisColumns = {
    {"id", T::Text, "PRIMARY KEY"},
    {"session", T::Text, "NOT NULL"},
    {"created_unix", T::Integer, "NOT NULL"},
    {"error_kind", T::Text, "NOT NULL"},
    {"error_message", T::Text},
    {"error_line", T::Integer},
    {"name", T::Text},
    {"format", T::Text},
    {"points", T::Integer},
    {"segments", T::Integer},
    {"distance_m", T::Real},
    {"ascent_m", T::Real},
    {"descent_m", T::Real},
    {"min_elevation_m", T::Real},
    {"max_elevation_m", T::Real},
    {"torvel_index", T::Real},
    {"index_is_lower_bound", T::Integer},
    {"category", T::Text},
    {"elapsed_s", T::Real},
    {"moving_s", T::Real},
    {"grade_bands", T::Blob},
    {"profile", T::Blob},
    {"estimated_time_s", T::Real, "", 4},
    {"estimated_time_is_lower_bound", T::Integer, "", 4},
    {"effort_level", T::Integer, "", 4},
    {"climbs", T::Blob, "", 4},
    {"splits", T::Blob, "", 4},
    {"min_latitude", T::Real, "", 4},
    {"min_longitude", T::Real, "", 4},
    {"max_latitude", T::Real, "", 4},
    {"max_longitude", T::Real, "", 4},
    {"map_mean_latitude", T::Real, "", 4},
    {"map_path", T::Blob, "", 4},
    {"reverse_index", T::Real, "", 4},
    {"reverse_ascent_m", T::Real, "", 4},
    {"reverse_descent_m", T::Real, "", 4},
    {"reverse_estimated_time_s", T::Real, "", 4},
    {"reverse_effort_level", T::Integer, "", 4},
    {"pace_vs_estimate", T::Real, "", 4},
};

const std::vector<Column> kSessionColumns = {
    {"token", T::Text, "PRIMARY KEY", 3},
    {"created_unix", T::Integer, "NOT NULL", 3},
};

// An empty constraint adds nothing. With TEXT as the text type, id becomes "id TEXT PRIMARY KEY".
std::string columnSql(const Column &c, const StoreTypes &types)
{
    std::string sql = std::string(c.name) + " " + types.of(c.type);
    if (*c.constraint)
        sql += std::string(" ") + c.constraint;
    return sql;
}

// Searches the column list by name on every access. An unknown name throws logic_error, so a
// misspelt column fails at first use instead of touching another cell.
std::size_t indexOf(const char *column)
{
    for (std::size_t i = 0; i < kAnalysisColumns.size(); ++i)
        if (std::strcmp(kAnalysisColumns[i].name, column) == 0)
            return i;
    throw std::logic_error(std::string("analyses store: no column ") + column);
}

// A grade band's direction as the blob keeps it, whatever the order of the enum.
double directionCode(GradeBand::Direction direction)
{
    // The fixed codes 0, 1 and 2 keep stored blobs readable whatever the enum's order; the
    // trailing return only covers values outside the three cases.
    switch (direction) {
    case GradeBand::Direction::Flat:
        return 0;
    case GradeBand::Direction::Up:
        return 1;
    case GradeBand::Direction::Down:
        return 2;
    }
    return 0;
}

GradeBand::Direction directionOf(double code)
{
    // Any code other than 1 or 2, unknown ones included, reads as Flat.
    return code == 1 ? GradeBand::Direction::Up
        : code == 2  ? GradeBand::Direction::Down
                     : GradeBand::Direction::Flat;
}

// Grade bands as five doubles each: direction, from, has-top, top, share.
std::vector<double> packBands(const std::vector<GradeBand> &bands)
{
    // A band Up from 3% to 6% that covers 12% packs as 1, 3, 1, 6, 12; a band with no top has 0, 0
    // as its middle pair.
    std::vector<double> packed;
    packed.reserve(bands.size() * 5);
    for (const GradeBand &band : bands) {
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
    // Only whole groups of five are read, and trailing doubles are ignored. A has-top of 0 leaves
    // toPct empty.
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
    // An odd trailing double is dropped: five doubles give two points.
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
        profile.emplace_back(flat[i], flat[i + 1]);
    return profile;
}

// An absent value becomes a default Cell, the same cell a column has when it was never set.
Cell optional(const std::optional<double> &value)
{
    return value ? Cell(*value) : Cell();
}

// Fills the version-4 columns from the route details. Climbs, splits and the map path go in as
// double vectors from their pack functions.
void setDetails(AnalysisRow &row, const RouteDetails &d)
{
    row.set("estimated_time_s", d.estimatedTimeS);
    row.set("estimated_time_is_lower_bound", d.estimatedTimeIsLowerBound ? 1LL : 0LL);
    row.set("effort_level", static_cast<long long>(d.effortLevel));
    row.set("climbs", packClimbs(d.climbs));
    row.set("splits", packSplits(d.splits));
    row.set("min_latitude", d.bbox.minLatitude);
    row.set("min_longitude", d.bbox.minLongitude);
    row.set("max_latitude", d.bbox.maxLatitude);
    row.set("max_longitude", d.bbox.maxLongitude);
    row.set("map_mean_latitude", d.map.meanLatitude);
    row.set("map_path", packMapSegments(d.map.segments));
    row.set("reverse_index", d.reverse.index);
    row.set("reverse_ascent_m", optional(d.reverse.ascentM));
    row.set("reverse_descent_m", optional(d.reverse.descentM));
    row.set("reverse_estimated_time_s", d.reverse.estimatedTimeS);
    row.set("reverse_effort_level", static_cast<long long>(d.reverse.effortLevel));
    row.set("pace_vs_estimate", optional(d.paceVsEstimate));
}

// Reverses setDetails; a cell of another type reads as 0 or empty through AnalysisRow's getters.
RouteDetails detailsOf(const AnalysisRow &row)
{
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

} // namespace

const std::vector<Column> &analysisColumns()
{
    return kAnalysisColumns;
}

const std::vector<Column> &sessionColumns()
{
    return kSessionColumns;
}

// A value outside the four types falls back to the text type name.
const char *StoreTypes::of(ColumnType type) const
{
    switch (type) {
    case ColumnType::Text:
        return text;
    case ColumnType::Integer:
        return integer;
    case ColumnType::Real:
        return real;
    case ColumnType::Blob:
        return blob;
    }
    return text;
}

std::string createTableSql(const std::string &table, const std::vector<Column> &columns,
                           const StoreTypes &types)
{
    std::string sql = "CREATE TABLE " + table + " (";
    for (const Column &c : columns)
        sql += (&c == &columns.front() ? "" : ", ") + columnSql(c, types);
    return sql + ")";
}

// Emits one ALTER for each analysis column newer than version, in list order. For version 3 this
// includes every column marked 4.
std::vector<std::string> addedColumnsSql(int version, const StoreTypes &types)
{
    std::vector<std::string> statements;
    for (const Column &c : kAnalysisColumns)
        if (c.since > version)
            statements.push_back("ALTER TABLE analyses ADD COLUMN " + columnSql(c, types));
    return statements;
}

// Lists only the columns the given version has, each with the prefix: prefix "a." gives "a.id,
// a.session, ...".
std::string analysisColumnList(const std::string &prefix, int version)
{
    std::string list;
    for (const Column &c : kAnalysisColumns)
        if (c.since <= version)
            list += (list.empty() ? "" : ", ") + prefix + c.name;
    return list;
}

// m_cells holds exactly one Cell per analysis column, in kAnalysisColumns order; cells not set
// keep their default value.
AnalysisRow::AnalysisRow() : m_cells(kAnalysisColumns.size()) { }

void AnalysisRow::set(const char *column, Cell value)
{
    m_cells[indexOf(column)] = std::move(value);
}

const Cell &AnalysisRow::cell(const char *column) const
{
    return m_cells[indexOf(column)];
}

bool AnalysisRow::isNull(const char *column) const
{
    return std::holds_alternative<std::monostate>(cell(column));
}

// Each getter returns a neutral value (empty string, 0, 0.0 or empty vector) when the cell holds
// another type or nothing, so an unset column reads as zero instead of failing.
std::string AnalysisRow::text(const char *column) const
{
    const auto *value = std::get_if<std::string>(&cell(column));
    return value ? *value : std::string();
}

long long AnalysisRow::integer(const char *column) const
{
    const auto *value = std::get_if<long long>(&cell(column));
    return value ? *value : 0;
}

double AnalysisRow::real(const char *column) const
{
    const auto *value = std::get_if<double>(&cell(column));
    return value ? *value : 0.0;
}

// Unlike real, this keeps an empty cell apart from 0.0, for values that may be absent.
std::optional<double> AnalysisRow::optionalReal(const char *column) const
{
    const auto *value = std::get_if<double>(&cell(column));
    return value ? std::optional<double>(*value) : std::nullopt;
}

std::vector<double> AnalysisRow::doubles(const char *column) const
{
    const auto *value = std::get_if<std::vector<double>>(&cell(column));
    return value ? *value : std::vector<double>();
}

AnalysisRow rowOf(const std::string &id, const std::string &session, long long createdUnix,
                  const ReadError &error, const Analysis *a)
{
    AnalysisRow row;
    row.set("id", id);
    row.set("session", session);
    row.set("created_unix", createdUnix);
    row.set("error_kind", std::string(errorKindKey(error.kind)));
    // Without an analysis only the error columns are filled; the others stay unset.
    if (!a) {
        row.set("error_message", error.message);
        row.set("error_line", static_cast<long long>(error.line));
        return row;
    }
    row.set("name", a->name);
    row.set("format", std::string(formatKey(a->format)));
    row.set("points", static_cast<long long>(a->points));
    row.set("segments", static_cast<long long>(a->segments));
    row.set("distance_m", a->distanceM);
    row.set("ascent_m", optional(a->ascentM));
    row.set("descent_m", optional(a->descentM));
    row.set("min_elevation_m", optional(a->minElevationM));
    row.set("max_elevation_m", optional(a->maxElevationM));
    row.set("torvel_index", a->index);
    row.set("index_is_lower_bound", a->indexIsLowerBound ? 1LL : 0LL);
    row.set("category", a->category);
    row.set("elapsed_s", optional(a->elapsedS));
    row.set("moving_s", optional(a->movingS));
    row.set("grade_bands", packBands(a->gradeBands)); // an empty list: no doubles, not NULL
    // A missing profile or missing details leave those columns unset, and storedOf uses isNull to
    // tell the two cases apart.
    if (a->profile)
        row.set("profile", packProfile(*a->profile));
    if (a->details)
        setDetails(row, *a->details);
    return row;
}

StoredAnalysis storedOf(const AnalysisRow &row)
{
    StoredAnalysis stored;
    stored.session = row.text("session");
    // An unknown error key falls back to Io.
    const auto kind = errorKindFromKey(row.text("error_kind")).value_or(ReadError::Kind::Io);
    const auto format = formatFromKey(row.text("format"));
    // A row that claims no error but has an unknown format is still read as an error, reported as
    // Io, so no Analysis is built with an invalid format.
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
    // Presence of the profile is judged by NULL, not by emptiness, to match rowOf, which sets it
    // only when the profile exists.
    if (!row.isNull("profile"))
        a.profile = unpackProfile(row.doubles("profile"));
    // estimated_time_s stands for the whole details group, which rowOf sets together: when it is
    // NULL, no version-4 value is read.
    if (!row.isNull("estimated_time_s"))
        a.details = detailsOf(row);
    stored.analysis = std::move(a);
    return stored;
}

long long nowUnix()
{
    // Whole seconds since the system clock's epoch, truncated.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace torvel
