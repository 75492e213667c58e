// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvel {

// The parameter types a statement declares. Text goes in text format; the others in
// binary, so bytea needs no escaping and a float8 keeps every bit.
enum class PgType { Text, Bytea, Float8, Int8, Bool };

// The type's object id in PostgreSQL's catalogue (text 25, bytea 17, ...).
unsigned int pgTypeOid(PgType type);
const char *pgTypeName(PgType type);

// One parameter value, already in the form it goes on the wire.
class PgParam
{
public:
    // Throws PgUsageError when `value` holds a NUL byte, which no text in PostgreSQL can.
    static PgParam text(std::string value);
    static PgParam bytes(std::string value); // bytea: any bytes, NUL included
    static PgParam float8(double value); // NaN, infinities and -0.0 included
    static PgParam int8(std::int64_t value);
    static PgParam boolean(bool value);
    static PgParam null(PgType type);

    PgType type() const { return m_type; }
    bool isNull() const { return !m_wire; }
    bool isBinary() const { return m_type != PgType::Text; }
    // The bytes sent; expects !isNull().
    const std::string &wire() const { return *m_wire; }

private:
    PgParam(PgType type, std::optional<std::string> wire);

    PgType m_type;
    std::optional<std::string> m_wire;
};

// A statement of the program: fixed SQL with $1..$n placeholders and their declared types.
// Values only ever travel as parameters, never inside `sql`. Each connection prepares it
// under `name` on first use, so one name must always come with the same SQL and types.
struct PgStatement
{
    std::string name;
    std::string sql;
    std::vector<PgType> params;
};

} // namespace torvel
