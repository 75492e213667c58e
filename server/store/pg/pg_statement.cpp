// SPDX-License-Identifier: MIT
#include "pg_statement.h"

#include "pg_error.h"

#include <cstring>
#include <utility>

namespace torvel {
namespace {

// PostgreSQL's binary forms of int8 and float8 are the 64 bits in network byte order.
std::string bigEndian(std::uint64_t bits)
{
    // The most significant byte comes first: i = 0 takes bits 56..63, so 1 becomes seven zero
    // bytes and then 0x01.
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[std::size_t(i)] = char((bits >> (56 - 8 * i)) & 0xff);
    return out;
}

} // namespace

unsigned int pgTypeOid(PgType type)
{
    switch (type) {
    case PgType::Text:
        // These are PostgreSQL's built-in type OIDs, sent as the declared parameter types when
        // preparing.
        return 25;
    case PgType::Bytea:
        return 17;
    case PgType::Float8:
        return 701;
    case PgType::Int8:
        return 20;
    case PgType::Bool:
        return 16;
    }
    // Reached only for a value outside the enum.
    return 0;
}

const char *pgTypeName(PgType type)
{
    switch (type) {
    case PgType::Text:
        return "text";
    case PgType::Bytea:
        return "bytea";
    case PgType::Float8:
        return "float8";
    case PgType::Int8:
        return "int8";
    case PgType::Bool:
        return "bool";
    }
    return "?";
}

PgParam::PgParam(PgType type, std::optional<std::string> wire)
    : m_type(type), m_wire(std::move(wire))
{ }

PgParam PgParam::text(std::string value)
{
    // PostgreSQL text cannot hold a NUL byte, so such a value is refused here rather than sent.
    if (value.find('\0') != std::string::npos)
        throw PgUsageError("a text parameter holds a NUL byte; send such data as bytea");
    return PgParam(PgType::Text, std::move(value));
}

PgParam PgParam::bytes(std::string value)
{
    return PgParam(PgType::Bytea, std::move(value));
}

PgParam PgParam::float8(double value)
{
    // Copies the raw bit pattern, keeping NaN, the infinities and the sign of -0.0; the
    // static_assert guarantees a 64-bit double.
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return PgParam(PgType::Float8, bigEndian(bits));
}

PgParam PgParam::int8(std::int64_t value)
{
    // Converting to unsigned keeps the two's-complement bits, so -1 becomes eight 0xff bytes.
    return PgParam(PgType::Int8, bigEndian(std::uint64_t(value)));
}

PgParam PgParam::boolean(bool value)
{
    // The binary form of bool is one byte, 1 or 0.
    return PgParam(PgType::Bool, std::string(1, value ? '\1' : '\0'));
}

PgParam PgParam::null(PgType type)
{
    // A null parameter has no wire bytes; isNull() answers true and wire() must not be called.
    return PgParam(type, std::nullopt);
}

} // namespace torvel
