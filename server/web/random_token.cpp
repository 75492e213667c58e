// SPDX-License-Identifier: MIT
#include "random_token.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include <sys/random.h>

namespace torvel {

// Fills a buffer from the kernel's getrandom and writes each byte as two lower-case hex digits.
// newToken asks for 16 bytes, so its tokens are exactly the 32-character strings isToken accepts.
// constantTimeEqual ORs every byte difference together instead of returning at the first mismatch.
std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> raw(bytes);
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped; an
    // EINTR interruption retries instead of throwing.
    while (filled < bytes) {
        const ssize_t got = getrandom(raw.data() + filled, bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes);
    for (unsigned char b : raw) {
        // High nibble first: byte 0xa7 gives 'a' then '7'.
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0f]);
    }
    return hex;
}

std::string newToken()
{
    return randomHex(16);
}

bool isToken(std::string_view text)
{
    if (text.size() != 32)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool constantTimeEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace torvel
