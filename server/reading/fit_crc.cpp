// SPDX-License-Identifier: MIT
#include "fit_crc.h"

namespace torvel {

namespace {

// The protocol computes its CRC a nibble at a time from this table.
constexpr std::uint16_t kTable[16]
    = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
       0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};

std::uint16_t nibble(std::uint16_t crc, unsigned value)
{
    const std::uint16_t low = kTable[crc & 0xF];
    crc = std::uint16_t((crc >> 4) & 0x0FFF);
    return std::uint16_t(crc ^ low ^ kTable[value & 0xF]);
}

} // namespace

std::uint16_t fitCrc(std::uint16_t crc, std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        crc = nibble(crc, byte);
        crc = nibble(crc, unsigned(byte >> 4));
    }
    return crc;
}

} // namespace torvel
