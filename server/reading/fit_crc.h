// SPDX-License-Identifier: MIT
#pragma once

// The FIT protocol's CRC-16, over a file's header and its records.

#include <cstdint>
#include <string_view>

namespace torvel {

// crc carried on over bytes (start with 0).
std::uint16_t fitCrc(std::uint16_t crc, std::string_view bytes);

} // namespace torvel
