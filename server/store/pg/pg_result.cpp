// SPDX-License-Identifier: MIT
#include "pg_result.h"

#include "pg_error.h"

#include <charconv>
#include <cstring>
#include <libpq-fe.h>

namespace torvel {
namespace {

// The whole text must be consumed: "12x" stops at 'x' and throws, an empty text leaves ptr at text
// and throws, and a value out of range gives result_out_of_range and throws.
template<typename Number> Number parsed(const char *text, const char *column, const char *form)
{
    Number value {};
    const char *end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || ptr == text)
        throw PgUsageError(std::string("column ") + column + " is not " + form + ": " + text);
    return value;
}

} // namespace

int PgRow::columnOf(const char *column) const
{
    // PQfnumber answers -1 for a name the result lacks.
    const int index = PQfnumber(m_result, column);
    if (index < 0)
        throw PgUsageError(std::string("the result has no column ") + column);
    return index;
}

const char *PgRow::valueOf(const char *column) const
{
    const int index = columnOf(column);
    // Refusing NULL here makes every getter that goes through valueOf throw for NULL, so callers
    // must ask isNull first.
    if (PQgetisnull(m_result, m_row, index))
        throw PgUsageError(std::string("column ") + column + " is NULL");
    return PQgetvalue(m_result, m_row, index);
}

bool PgRow::isNull(const char *column) const
{
    return PQgetisnull(m_result, m_row, columnOf(column)) != 0;
}

std::string PgRow::text(const char *column) const
{
    return valueOf(column); // a text-format value never holds a NUL byte
}

std::string PgRow::bytes(const char *column) const
{
    std::size_t length = 0;
    // PQfreemem releases the buffer PQunescapeBytea allocated, even when building the string
    // throws.
    std::unique_ptr<unsigned char, void (*)(void *)> decoded(
        PQunescapeBytea(reinterpret_cast<const unsigned char *>(valueOf(column)), &length),
        PQfreemem);
    // PQunescapeBytea answers null when it fails.
    if (!decoded)
        throw PgUsageError(std::string("column ") + column + " is not bytea");
    // Built with an explicit length so NUL bytes inside the value are kept.
    return std::string(reinterpret_cast<const char *>(decoded.get()), length);
}

double PgRow::float8(const char *column) const
{
    // from_chars reads "NaN", "Infinity" and "-Infinity" too, and follows no locale.
    return parsed<double>(valueOf(column), column, "a float8");
}

std::int64_t PgRow::int8(const char *column) const
{
    return parsed<std::int64_t>(valueOf(column), column, "an integer");
}

bool PgRow::boolean(const char *column) const
{
    const std::string value = valueOf(column);
    // PostgreSQL's text form of a bool is "t" or "f"; anything else throws.
    if (value == "t")
        return true;
    if (value == "f")
        return false;
    throw PgUsageError(std::string("column ") + column + " is not a bool: " + value);
}

void PgResult::Clear::operator()(pg_result *result) const
{
    PQclear(result);
}

PgResult::PgResult(pg_result *result) : m_result(result) { }

std::size_t PgResult::rows() const
{
    return std::size_t(PQntuples(m_result.get()));
}

PgRow PgResult::row(std::size_t index) const
{
    // Example: with 3 rows, index 3 throws; the check also makes the int cast below fit, since
    // rows() came from an int.
    if (index >= rows())
        throw PgUsageError("row " + std::to_string(index) + " of a result of "
                           + std::to_string(rows()));
    return PgRow(m_result.get(), int(index));
}

std::size_t PgResult::affectedRows() const
{
    const char *tuples = PQcmdTuples(m_result.get());
    // PQcmdTuples gives an empty string for commands that report no row count, hence 0; for
    // "INSERT 0 1" it gives "1".
    return *tuples ? parsed<std::size_t>(tuples, "(command tag)", "a count") : 0;
}

std::string PgResult::commandTag() const
{
    return PQcmdStatus(m_result.get());
}

} // namespace torvel
