// SPDX-License-Identifier: MIT
#include "fit_fields.h"

#include "text_fields.h"

#include <cmath>
#include <cstring>

namespace torvel {

namespace {

// UnsignedZ types are invalid at 0 rather than at all bits set; Float is read from its bits;
// String is never a number.
enum class Kind { Unsigned, Signed, UnsignedZ, Float, String };

struct BaseType
{
    Kind kind;
    std::size_t size;
};

// The base types by the number in their low 5 bits: enum, sint8, uint8, sint16, uint16,
// sint32, uint32, string, float32, float64, uint8z, uint16z, uint32z, byte, sint64, uint64,
// uint64z.
constexpr BaseType kBaseTypes[]
    = {{Kind::Unsigned, 1},  {Kind::Signed, 1},   {Kind::Unsigned, 1},  {Kind::Signed, 2},
       {Kind::Unsigned, 2},  {Kind::Signed, 4},   {Kind::Unsigned, 4},  {Kind::String, 1},
       {Kind::Float, 4},     {Kind::Float, 8},    {Kind::UnsignedZ, 1}, {Kind::UnsignedZ, 2},
       {Kind::UnsignedZ, 4}, {Kind::Unsigned, 1}, {Kind::Signed, 8},    {Kind::Unsigned, 8},
       {Kind::UnsignedZ, 8}};

// Assembles the bytes as an unsigned integer, most significant first: little-endian 0x34 0x12 and
// big-endian 0x12 0x34 both give 0x1234.
std::uint64_t rawValue(std::string_view bytes, bool bigEndian)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[bigEndian ? i : bytes.size() - 1 - i]);
        value = value << 8 | byte;
    }
    return value;
}

} // namespace

// Every field's size plus the developer bytes: what a data message of this definition takes after
// its header byte.
std::size_t FitDefinition::dataBytes() const
{
    std::size_t bytes = developerBytes;
    for (const FitField &f : fields)
        bytes += f.size;
    return bytes;
}

std::optional<double> fitNumber(std::string_view bytes, const FitField &field, bool bigEndian)
{
    const unsigned number = field.baseType & 0x1F;
    // 17 base types are known, so low-bit numbers 17 to 31 give no value.
    if (number >= std::size(kBaseTypes))
        return std::nullopt;
    const BaseType type = kBaseTypes[number];
    if (type.kind == Kind::String || bytes.size() != type.size || field.size != type.size)
        return std::nullopt;
    const std::uint64_t raw = rawValue(bytes, bigEndian);
    const unsigned bits = unsigned(type.size * 8);
    // All bits set marks unsigned and float values invalid; a 64-bit shift would be undefined,
    // hence its own case.
    const std::uint64_t allSet = bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
    switch (type.kind) {
    case Kind::Unsigned:
        return raw == allSet ? std::nullopt : std::optional<double>(double(raw));
    case Kind::UnsignedZ:
        return raw == 0 ? std::nullopt : std::optional<double>(double(raw));
    case Kind::Signed: {
        // For signed types the invalid value is the largest positive one, 0x7F for sint8.
        if (raw == allSet >> 1)
            return std::nullopt;
        // sint16 raw 0xFFFE has the sign bit set and gives -(0xFFFF - 0xFFFE + 1) = -2.
        const std::uint64_t sign = std::uint64_t(1) << (bits - 1);
        // Two's complement by arithmetic, which is defined for every width.
        const double value = (raw & sign) ? -double((allSet - raw) + 1) : double(raw);
        return value;
    }
    case Kind::Float: {
        if (raw == allSet)
            return std::nullopt;
        double value = 0;
        if (type.size == 4) {
            float f = 0;
            const auto bits32 = std::uint32_t(raw);
            std::memcpy(&f, &bits32, sizeof f);
            value = f;
        } else {
            std::memcpy(&value, &raw, sizeof value);
        }
        // NaN and infinities whose bits are not all set are rejected here.
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    case Kind::String:
        break;
    }
    return std::nullopt;
}

std::string fitString(std::string_view bytes)
{
    // Text stops at the first NUL, or runs to the field's end without one.
    return utf8OrWindows1252(bytes.substr(0, bytes.find('\0')));
}

} // namespace torvel
