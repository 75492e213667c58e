// SPDX-License-Identifier: MIT
#pragma once

// The analyses store's layout, written once for every engine: the columns with the layout
// version that added each, how a stored upload becomes a row of them and back. The SQLite
// and the PostgreSQL stores make their tables, migrations, inserts and selects from it, with
// the column types named in each engine's words (StoreTypes).

#include "analysis_store.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace torvel {

// Version 1 was the first layout: error_kind an integer (the enum's order then), no version
// table. Version 2 keeps error_kind as errorKindKey's names and the version in schema_version.
// Version 3 adds the sessions table: the tokens the service issued (none are carried over
// from the analyses of older files: those may hold tokens that clients chose themselves).
// Version 4 adds the route's details (estimated time, climbs, splits, map, reverse figures):
// a row kept before has them NULL, and reads back as an analysis without details.
constexpr int kSchemaVersion = 4;

enum class ColumnType { Text, Integer, Real, Blob }; // a blob: doubles, native byte order

struct Column
{
    const char *name;
    ColumnType type;
    const char *constraint = ""; // "PRIMARY KEY", "NOT NULL" or none
    int since = 1; // the layout that added it
};

// The analyses table and the sessions table, column by column.
const std::vector<Column> &analysisColumns();
const std::vector<Column> &sessionColumns();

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
// The analyses' column names of layout `version`, each after `prefix`, comma-separated.
std::string analysisColumnList(const std::string &prefix, int version = kSchemaVersion);

// One value of a row: NULL, text, integer, real or a blob of doubles.
using Cell = std::variant<std::monostate, std::string, long long, double, std::vector<double>>;

// A row of the analyses table, its cells in analysisColumns()'s order, all NULL at first.
// A getter given a NULL cell answers the type's empty value (0, "", no doubles).
class AnalysisRow
{
public:
    AnalysisRow();
    Cell &operator[](std::size_t column) { return m_cells[column]; }
    const Cell &operator[](std::size_t column) const { return m_cells[column]; }
    std::size_t size() const { return m_cells.size(); }

    void set(const char *column, Cell value);
    bool isNull(const char *column) const;
    std::string text(const char *column) const;
    long long integer(const char *column) const;
    double real(const char *column) const;
    std::optional<double> optionalReal(const char *column) const;
    std::vector<double> doubles(const char *column) const;

private:
    const Cell &cell(const char *column) const;
    std::vector<Cell> m_cells;
};

// The row of one upload: its analysis, or with `analysis` null, its error.
AnalysisRow rowOf(const std::string &id, const std::string &session, long long createdUnix,
                  const ReadError &error, const Analysis *analysis);
// What a row holds, every figure as it was put.
StoredAnalysis storedOf(const AnalysisRow &row);

// Seconds since 1970 now, for created_unix.
long long nowUnix();

} // namespace torvel
