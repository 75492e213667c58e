// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct pg_result;

namespace torvel {

class PgResult;

// One row of a result, read by column name (as the statement's SELECT names it; an
// unquoted name in lower case). A getter throws PgUsageError for an unknown column, for
// NULL (ask isNull first) and for a value that is not of the asked form.
class PgRow
{
public:
    bool isNull(const char *column) const;
    std::string text(const char *column) const;
    std::string bytes(const char *column) const; // a bytea column, decoded
    double float8(const char *column) const; // exact: the session asks for round-trip digits
    std::int64_t int8(const char *column) const;
    bool boolean(const char *column) const;

private:
    friend class PgResult;
    PgRow(const pg_result *result, int row) : m_result(result), m_row(row) { }
    int columnOf(const char *column) const;
    const char *valueOf(const char *column) const; // never NULL

    const pg_result *m_result;
    int m_row;
};

// The answer to one statement; owns libpq's result. Rows stay valid while it lives.
class PgResult
{
public:
    explicit PgResult(pg_result *result); // takes ownership; expects non-null
    std::size_t rows() const;
    PgRow row(std::size_t index) const; // throws PgUsageError past the last row
    // Rows an INSERT, UPDATE or DELETE touched; 0 for other statements.
    std::size_t affectedRows() const;
    // The command tag, e.g. "INSERT 0 1", "COMMIT", or "ROLLBACK" for a failed transaction.
    std::string commandTag() const;

private:
    struct Clear
    {
        void operator()(pg_result *result) const;
    };
    std::unique_ptr<pg_result, Clear> m_result;
};

} // namespace torvel
