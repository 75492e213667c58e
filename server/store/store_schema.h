// SPDX-License-Identifier: MIT
#pragma once

// The analyses store's layout, written once for every engine: the columns with the layout
// version that added each. The SQLite and the PostgreSQL stores make their tables, migrations,
// inserts and selects from it, with the column types named in each engine's words
// (StoreTypes); store_row.h maps an upload to a row of these columns and back.

#include <cstddef>
#include <string>
#include <vector>

namespace torvel {

// Version 1 was the first layout: error_kind an integer (the enum's order then), no version
// table. Version 2 keeps error_kind as errorKindKey's names and the version in schema_version.
// Version 3 adds the sessions table: the tokens the service issued (none are carried over
// from the analyses of older files: those may hold tokens that clients chose themselves).
// Version 4 adds the route's details (estimated time, climbs, splits, map, reverse figures):
// a row kept before has them NULL, and reads back as an analysis without details.
// Version 5 adds each session's last use (a session kept before takes its creation as its
// last use), and the indexes that find expired sessions and old analyses without a scan.
// Version 6 keeps the splits with their start, their own elapsed time and the running total
// (split_list; the splits of a row kept before are read from splits, whose elapsed time was
// the running total), and the places along the way with their names.
// Version 7 adds where the heights came from (the track, the terrain model, both or none) and
// the model's spacing: a row kept before has them NULL, and its heights were the track's.
// Version 8 keeps the map's vertices packed smaller (map_vertices, blob_packing.h); a row kept
// before has them NULL and its map in map_path, which a new row leaves NULL.
// Version 9 keeps the positions of map_vertices as their decimal digits where they have few;
// a row kept before reads as it was written (blob_packing.h tells the two apart).
constexpr int kSchemaVersion = 9;

enum class ColumnType { Text, Integer, Real, Blob };

struct Column
{
    const char *name;
    ColumnType type;
    const char *constraint = ""; // "PRIMARY KEY", "NOT NULL" or none
    int since = 1; // the layout that added it
};

// The analyses table's columns, in the table's order: analysisColumns()[std::size_t(c)] is c.
enum class AnalysisColumn : std::size_t {
    Id,
    Session,
    CreatedUnix,
    ErrorKind,
    ErrorMessage,
    ErrorLine,
    Name,
    Format,
    Points,
    Segments,
    DistanceM,
    AscentM,
    DescentM,
    MinElevationM,
    MaxElevationM,
    TorvelIndex,
    IndexIsLowerBound,
    Category,
    ElapsedS,
    MovingS,
    GradeBands,
    Profile,
    EstimatedTimeS,
    EstimatedTimeIsLowerBound,
    EffortLevel,
    Climbs,
    Splits,
    MinLatitude,
    MinLongitude,
    MaxLatitude,
    MaxLongitude,
    MapMeanLatitude,
    MapPath,
    ReverseIndex,
    ReverseAscentM,
    ReverseDescentM,
    ReverseEstimatedTimeS,
    ReverseEffortLevel,
    PaceVsEstimate,
    SplitList,
    Places,
    PlaceNames,
    ElevationSource,
    TerrainArcSeconds,
    MapVertices,
    Count
};

constexpr std::size_t kAnalysisColumnCount = static_cast<std::size_t>(AnalysisColumn::Count);

// The analyses table and the sessions table, column by column.
const std::vector<Column> &analysisColumns();
const std::vector<Column> &sessionColumns();

// An index of one table on one column.
struct Index
{
    const char *name;
    const char *table;
    const char *column;
    int since; // the layout that added it
};
const std::vector<Index> &indexes();

// An engine's names for the column types.
struct StoreTypes
{
    const char *text;
    const char *integer;
    const char *real;
    const char *blob;
    const char *of(ColumnType type) const;
};

// CREATE TABLE for `table` with `columns`, all of them (the newest layout).
std::string createTableSql(const std::string &table, const std::vector<Column> &columns,
                           const StoreTypes &types);
// ALTER TABLE analyses ADD COLUMN for each column added after layout `version`.
std::vector<std::string> addedColumnsSql(int version, const StoreTypes &types);
// The same for `table` with `columns`.
std::vector<std::string> addedColumnsSql(const std::string &table,
                                         const std::vector<Column> &columns, int version,
                                         const StoreTypes &types);
// What an upgrade from layout `version` (0 for a new database) makes beyond the tables and
// their added columns: the sessions' last use from their creation, and the indexes added
// after it (CREATE INDEX).
std::vector<std::string> upgradeStepsSql(int version);
// The analyses' column names of layout `version`, each after `prefix`, comma-separated.
std::string analysisColumnList(const std::string &prefix, int version = kSchemaVersion);

} // namespace torvel
