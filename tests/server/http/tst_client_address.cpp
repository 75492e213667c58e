// SPDX-License-Identifier: MIT
#include "client_address.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

// The label names each instantiated test. The peer is the connecting address, forwardedFor is the
// raw forwarded header value, and client is the address that must come out.
struct AddressCase
{
    const char *label;
    std::string peer;
    std::string forwardedFor;
    std::string client;
};

class ClientAddress : public testing::TestWithParam<AddressCase>
{
};

// Only a trusted proxy's own entry counts: a client cannot name itself another to escape its
// bound, neither directly nor through the proxy.
TEST_P(ClientAddress, IsThePeerOrWhatATrustedProxySaw)
{
    // Only these two peers count as proxies whose forwarded header is read.
    const std::vector<std::string> trusted {"127.0.0.1", "::1"};
    EXPECT_EQ(clientAddress(GetParam().peer, GetParam().forwardedFor, trusted), GetParam().client);
}

// From a trusted peer, only the last entry of the list counts, with its spaces trimmed. If that
// entry is empty, not an address, or 46 characters long, the peer itself is returned instead.
INSTANTIATE_TEST_SUITE_P(
    Peers, ClientAddress,
    testing::Values(AddressCase {"direct", "203.0.113.9", "", "203.0.113.9"},
                    AddressCase {"untrusted_peer_claims", "203.0.113.9", "192.0.2.1",
                                 "203.0.113.9"},
                    AddressCase {"through_proxy", "127.0.0.1", "192.0.2.1", "192.0.2.1"},
                    AddressCase {"proxy_appended", "127.0.0.1", "10.9.9.9, 192.0.2.1", "192.0.2.1"},
                    AddressCase {"proxy_ipv6", "::1", " 2001:db8::7 ", "2001:db8::7"},
                    AddressCase {"proxy_no_header", "127.0.0.1", "", "127.0.0.1"},
                    AddressCase {"proxy_garbage", "127.0.0.1", "192.0.2.1, <script>", "127.0.0.1"},
                    AddressCase {"proxy_empty_entry", "127.0.0.1", "192.0.2.1,", "127.0.0.1"},
                    AddressCase {"proxy_too_long", "127.0.0.1", std::string(46, '1'), "127.0.0.1"}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace torvel
