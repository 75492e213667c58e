// SPDX-License-Identifier: MIT
#pragma once

// A FIT definition message as the reader keeps it, and the values of the fields of the data
// messages it defines, by the protocol's base types and their "invalid" values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvel {

struct FitField
{
    std::uint8_t number = 0;
    std::uint8_t size = 0; // bytes
    std::uint8_t baseType = 0; // the protocol's base type byte; its low 5 bits name the type
};

struct FitDefinition
{
    bool bigEndian = false;
    std::uint16_t globalNumber = 0;
    // At most 255 fields of at most 255 bytes each, as one byte each counts them.
    std::vector<FitField> fields;
    std::size_t developerBytes = 0; // developer fields, passed over by their size
    std::size_t dataBytes() const;
};

// A field's value in a data message (bytes: the field's own), as a number; empty when it is
// the base type's invalid value ("not present"), a string, or when its size is not its base
// type's (an array, or a field that does not fit).
std::optional<double> fitNumber(std::string_view bytes, const FitField &field, bool bigEndian);

// A string field's text up to its first NUL, as UTF-8 (read as Windows-1252 when it is not).
std::string fitString(std::string_view bytes);

} // namespace torvel
