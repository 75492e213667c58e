// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvel {

// Lower-case hex of `bytes` bytes from the kernel's random source (getrandom).
// Guarantees 2 * bytes characters; throws std::system_error when the source fails,
// never falls back to a predictable generator.
std::string randomHex(std::size_t bytes);

// Ids and session tokens: 128 bits, 32 lower-case hex characters.
std::string newToken();
bool isToken(std::string_view text);

// Compares in time that depends only on the lengths, so that a stored session token
// cannot be found byte by byte from response times.
bool constantTimeEqual(std::string_view a, std::string_view b);

} // namespace torvel
