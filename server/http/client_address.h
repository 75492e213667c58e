// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvel {

// Who a request comes from, for the bounds per client: the peer's address, or, when the peer
// is one of `trustedProxies` (nginx in front of the instances), the last entry of the
// X-Forwarded-For that it sent: the address that proxy saw. Entries before it are the
// client's own claims and never count. A last entry that is no address leaves the peer's.
// forwardedFor: the request's last X-Forwarded-For line, "" when none.
std::string clientAddress(const std::string &peer, std::string_view forwardedFor,
                          const std::vector<std::string> &trustedProxies);

} // namespace torvel
