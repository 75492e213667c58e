// SPDX-License-Identifier: MIT
#pragma once

// A stored upload as a row of the analyses table (store_schema.h) and back, the same for every
// engine: the engines move the cells, this file says what each cell holds.

#include "analysis_store.h"
#include "store_schema.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace torvel {

// The bytes of a blob cell.
using Blob = std::vector<unsigned char>;

// One value of a row: NULL, text, integer, real or a blob.
using Cell = std::variant<std::monostate, std::string, long long, double, Blob>;

// A row of the analyses table, its cells in analysisColumns()'s order, all NULL at first.
// A getter given a NULL cell answers the type's empty value (0, "", no bytes).
class AnalysisRow
{
public:
    AnalysisRow();
    Cell &operator[](std::size_t column) { return m_cells[column]; }
    const Cell &operator[](std::size_t column) const { return m_cells[column]; }
    std::size_t size() const { return m_cells.size(); }

    void set(AnalysisColumn column, Cell value);
    // A blob of the doubles in native byte order.
    void set(AnalysisColumn column, const std::vector<double> &values);
    bool isNull(AnalysisColumn column) const;
    std::string text(AnalysisColumn column) const;
    long long integer(AnalysisColumn column) const;
    double real(AnalysisColumn column) const;
    std::optional<double> optionalReal(AnalysisColumn column) const;
    Blob bytes(AnalysisColumn column) const;
    // The doubles of a blob set from doubles; a cut-off tail is left out.
    std::vector<double> doubles(AnalysisColumn column) const;

private:
    const Cell &cell(AnalysisColumn column) const;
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
