// SPDX-License-Identifier: MIT
#include "store_schema.h"

namespace torvel {
namespace {

using T = ColumnType;
using C = AnalysisColumn;

// Pairs each column with its enum key so that inEnumOrder can prove, at compile time, that the
// table's order is AnalysisColumn's order.
struct KeyedColumn
{
    AnalysisColumn key;
    Column column;
};

// A column given no layout has since 1. Those marked 4, 6, 7 or 8 came with later layouts, so a
// database kept under an older layout gets them through addedColumnsSql. An empty constraint adds
// nothing to the column's SQL.
constexpr KeyedColumn kAnalysisTable[] = {
    {C::Id, {"id", T::Text, "PRIMARY KEY"}},
    {C::Session, {"session", T::Text, "NOT NULL"}},
    {C::CreatedUnix, {"created_unix", T::Integer, "NOT NULL"}},
    {C::ErrorKind, {"error_kind", T::Text, "NOT NULL"}},
    {C::ErrorMessage, {"error_message", T::Text}},
    {C::ErrorLine, {"error_line", T::Integer}},
    {C::Name, {"name", T::Text}},
    {C::Format, {"format", T::Text}},
    {C::Points, {"points", T::Integer}},
    {C::Segments, {"segments", T::Integer}},
    {C::DistanceM, {"distance_m", T::Real}},
    {C::AscentM, {"ascent_m", T::Real}},
    {C::DescentM, {"descent_m", T::Real}},
    {C::MinElevationM, {"min_elevation_m", T::Real}},
    {C::MaxElevationM, {"max_elevation_m", T::Real}},
    {C::TorvelIndex, {"torvel_index", T::Real}},
    {C::IndexIsLowerBound, {"index_is_lower_bound", T::Integer}},
    {C::Category, {"category", T::Text}},
    {C::ElapsedS, {"elapsed_s", T::Real}},
    {C::MovingS, {"moving_s", T::Real}},
    {C::GradeBands, {"grade_bands", T::Blob}},
    {C::Profile, {"profile", T::Blob}},
    {C::EstimatedTimeS, {"estimated_time_s", T::Real, "", 4}},
    {C::EstimatedTimeIsLowerBound, {"estimated_time_is_lower_bound", T::Integer, "", 4}},
    {C::EffortLevel, {"effort_level", T::Integer, "", 4}},
    {C::Climbs, {"climbs", T::Blob, "", 4}},
    {C::Splits, {"splits", T::Blob, "", 4}},
    {C::MinLatitude, {"min_latitude", T::Real, "", 4}},
    {C::MinLongitude, {"min_longitude", T::Real, "", 4}},
    {C::MaxLatitude, {"max_latitude", T::Real, "", 4}},
    {C::MaxLongitude, {"max_longitude", T::Real, "", 4}},
    {C::MapMeanLatitude, {"map_mean_latitude", T::Real, "", 4}},
    {C::MapPath, {"map_path", T::Blob, "", 4}},
    {C::ReverseIndex, {"reverse_index", T::Real, "", 4}},
    {C::ReverseAscentM, {"reverse_ascent_m", T::Real, "", 4}},
    {C::ReverseDescentM, {"reverse_descent_m", T::Real, "", 4}},
    {C::ReverseEstimatedTimeS, {"reverse_estimated_time_s", T::Real, "", 4}},
    {C::ReverseEffortLevel, {"reverse_effort_level", T::Integer, "", 4}},
    {C::PaceVsEstimate, {"pace_vs_estimate", T::Real, "", 4}},
    {C::SplitList, {"split_list", T::Blob, "", 6}},
    {C::Places, {"places", T::Blob, "", 6}},
    {C::PlaceNames, {"place_names", T::Text, "", 6}},
    {C::ElevationSource, {"elevation_source", T::Text, "", 7}},
    {C::TerrainArcSeconds, {"terrain_arc_seconds", T::Integer, "", 7}},
    {C::MapVertices, {"map_vertices", T::Blob, "", 8}},
};

// Every column once, in the enum's order, so that an AnalysisColumn is its column's place.
constexpr bool inEnumOrder()
{
    // Each row must carry the key equal to its place. A row moved or a key repeated breaks the
    // match at that place, and the static_assert below fails the build.
    std::size_t place = 0;
    for (const KeyedColumn &c : kAnalysisTable) {
        if (static_cast<std::size_t>(c.key) != place++)
            return false;
    }
    // Also catches a table one short of the enum: every key matched, but place stops before
    // kAnalysisColumnCount.
    return place == kAnalysisColumnCount;
}
static_assert(inEnumOrder(), "the analyses' columns must follow AnalysisColumn");

// Built once at static initialisation with the keys dropped, so analysisColumns()[std::size_t(c)]
// is column c.
const std::vector<Column> kAnalysisColumns = [] {
    std::vector<Column> columns;
    for (const KeyedColumn &c : kAnalysisTable)
        columns.push_back(c.column);
    return columns;
}();

// The whole table came with layout 3, and last_used_unix with layout 5, so a layout-3 or layout-4
// database gets only that column added.
const std::vector<Column> kSessionColumns = {
    {"token", T::Text, "PRIMARY KEY", 3},
    {"created_unix", T::Integer, "NOT NULL", 3},
    {"last_used_unix", T::Integer, "", 5},
};

const std::vector<Index> kIndexes = {
    {"sessions_last_used", "sessions", "last_used_unix", 5},
    {"analyses_created", "analyses", "created_unix", 5},
};

// IF NOT EXISTS lets the statement run again on a database that already has the index without
// failing.
std::string createIndexSql(const Index &index)
{
    return std::string("CREATE INDEX IF NOT EXISTS ") + index.name + " ON " + index.table + " ("
        + index.column + ")";
}

// With types.text "TEXT", the id column gives "id TEXT PRIMARY KEY". A column with an empty
// constraint gives "name TEXT", with no trailing space.
std::string columnSql(const Column &c, const StoreTypes &types)
{
    std::string sql = std::string(c.name) + " " + types.of(c.type);
    if (*c.constraint)
        sql += std::string(" ") + c.constraint;
    return sql;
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

const std::vector<Index> &indexes()
{
    return kIndexes;
}

// The return after the switch is reached only by a value outside the four enumerators.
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

// The comma is chosen by comparing addresses with the first column, so only the first column goes
// without one.
std::string createTableSql(const std::string &table, const std::vector<Column> &columns,
                           const StoreTypes &types)
{
    std::string sql = "CREATE TABLE " + table + " (";
    for (const Column &c : columns)
        sql += (&c == &columns.front() ? "" : ", ") + columnSql(c, types);
    return sql + ")";
}

// From layout 6 this gives three statements: elevation_source and terrain_arc_seconds (7), then
// map_vertices (8). From layout 9 it gives none, since no column is newer.
std::vector<std::string> addedColumnsSql(int version, const StoreTypes &types)
{
    return addedColumnsSql("analyses", kAnalysisColumns, version, types);
}

std::vector<std::string> addedColumnsSql(const std::string &table,
                                         const std::vector<Column> &columns, int version,
                                         const StoreTypes &types)
{
    std::vector<std::string> statements;
    for (const Column &c : columns)
        if (c.since > version)
            statements.push_back("ALTER TABLE " + table + " ADD COLUMN " + columnSql(c, types));
    return statements;
}

// The UPDATE names last_used_unix, so it must run after the ALTER TABLE that adds that column to a
// layout-3 or layout-4 sessions table. Both indexes carry since 5, so every version below 5
// creates both.
std::vector<std::string> upgradeStepsSql(int version)
{
    std::vector<std::string> statements;
    if (version < 5)
        statements.emplace_back("UPDATE sessions SET last_used_unix = created_unix");
    for (const Index &index : kIndexes)
        if (index.since > version)
            statements.push_back(createIndexSql(index));
    return statements;
}

// Only columns the layout has are named, so a select against an old database does not name a
// missing column. For example, layout 3 lists the 22 columns from id to profile.
std::string analysisColumnList(const std::string &prefix, int version)
{
    std::string list;
    for (const Column &c : kAnalysisColumns)
        if (c.since <= version)
            list += (list.empty() ? "" : ", ") + prefix + c.name;
    return list;
}

} // namespace torvel
