// SPDX-License-Identifier: MIT
#include "client_address.h"

#include "ascii.h"

#include <algorithm>

namespace torvel {
namespace {

// An IPv4 or IPv6 address as nginx writes $remote_addr: digits, hex letters, '.' and ':'.
bool looksLikeAddress(std::string_view text)
{
    // 45 characters is the longest textual IPv6 address, one with an IPv4 tail.
    constexpr std::size_t kLongestIpv6 = 45;
    return !text.empty() && text.size() <= kLongestIpv6
        && std::all_of(text.begin(), text.end(), [](char c) {
               // Only the length and the character set are checked, not the address's structure.
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')
                   || c == '.' || c == ':';
           });
}

} // namespace

std::string clientAddress(const std::string &peer, std::string_view forwardedFor,
                          const std::vector<std::string> &trustedProxies)
{
    // From a peer that is not a listed proxy, the header is ignored whatever it says.
    if (forwardedFor.empty()
        || std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end())
        return peer;
    const auto comma = forwardedFor.rfind(',');
    const std::string_view last = ascii::trimmed(
        comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    // Anything but hex digits, '.' and ':' falls back to the peer.
    return looksLikeAddress(last) ? std::string(last) : peer;
}

} // namespace torvel
