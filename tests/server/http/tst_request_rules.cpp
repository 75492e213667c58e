// SPDX-License-Identifier: MIT
#include "request_rules.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

// One head to judge. A status of 0 means admitted; any other value is the HTTP status to answer
// with.
struct AdmissionCase
{
    const char *label;
    RequestHead head;
    int status;
};

class Admission : public testing::TestWithParam<AdmissionCase>
{
};

TEST_P(Admission, DecidesBeforeTheBodyIsRead)
{
    // With a limit of 1000 bytes, a length of "1000" is admitted and "1001" gets 413.
    EXPECT_EQ(admissionStatus(GetParam().head, 1000), GetParam().status);
}

// Every Transfer-Encoding line counts, not the first one alone.
TEST(RequestHead, JoinsEveryTransferEncodingLine)
{
    Request req;
    req.headers
        = {{"Transfer-Encoding", "identity"}, {"Host", "x"}, {"transfer-encoding", "chunked"}};
    // Every Transfer-Encoding line is joined with ", " in order, whatever the case of its name,
    // and other headers are left out.
    EXPECT_EQ(requestHeadOf(req).transferEncoding, "identity, chunked");
    // The joined value is judged like any list of codings, so it is refused with 400.
    EXPECT_EQ(admissionStatus(requestHeadOf(req), 1000), 400);
}

// From the table: chunked alone (any case, with surrounding spaces) gets 411, even when a length
// is also given. Any other coding or list gets 400. A length must be one plain decimal given once:
// "10, 10", two lines even when equal, "-5" and "12abc" all get 400. A length too large to fit
// gets 413 rather than a parse error. A POST without a length gets 411, while a GET without one is
// admitted.
INSTANTIATE_TEST_SUITE_P(
    Heads, Admission,
    testing::Values(
        AdmissionCase {"post_within_limit", {"POST", "HTTP/1.0", "keep-alive", "", {"1000"}}, 0},
        AdmissionCase {"post_over_limit", {"POST", "HTTP/1.0", "keep-alive", "", {"1001"}}, 413},
        AdmissionCase {
            "post_far_over_limit", {"POST", "HTTP/1.1", "", "", {"99999999999999999999999"}}, 413},
        AdmissionCase {"post_without_length", {"POST", "HTTP/1.1", "", "", {}}, 411},
        AdmissionCase {"post_chunked", {"POST", "HTTP/1.1", "", "chunked", {}}, 411},
        AdmissionCase {
            "post_chunked_with_length", {"POST", "HTTP/1.1", "", "Chunked", {"10"}}, 411},
        AdmissionCase {"post_identity", {"POST", "HTTP/1.1", "", "identity", {"10"}}, 400},
        AdmissionCase {"get_identity", {"GET", "HTTP/1.1", "", "identity", {}}, 400},
        AdmissionCase {"get_chunked", {"GET", "HTTP/1.1", "", " Chunked ", {}}, 411},
        AdmissionCase {"get_codings_list", {"GET", "HTTP/1.1", "", "gzip, chunked", {}}, 400},
        AdmissionCase {"get_two_lines", {"GET", "HTTP/1.1", "", "identity, chunked", {}}, 400},
        AdmissionCase {"get_chunked_twice", {"GET", "HTTP/1.1", "", "chunked, chunked", {}}, 400},
        AdmissionCase {"post_length_not_a_number", {"POST", "HTTP/1.1", "", "", {"12abc"}}, 400},
        AdmissionCase {"post_negative_length", {"POST", "HTTP/1.1", "", "", {"-5"}}, 400},
        AdmissionCase {"post_length_list", {"POST", "HTTP/1.1", "", "", {"10, 10"}}, 400},
        AdmissionCase {"post_two_lengths", {"POST", "HTTP/1.1", "", "", {"10", "20"}}, 400},
        AdmissionCase {"post_two_equal_lengths", {"POST", "HTTP/1.1", "", "", {"10", "10"}}, 400},
        AdmissionCase {"get_without_length", {"GET", "HTTP/1.0", "keep-alive", "", {}}, 0},
        AdmissionCase {"get_with_zero_length", {"GET", "HTTP/1.1", "", "", {"0"}}, 0}),
    [](const auto &info) { return std::string(info.param.label); });

struct ConnectionCase
{
    const char *version;
    const char *connection;
    bool keepOpen; // what the request asks
    std::optional<std::string> answer; // the answer's header when kept as asked
};

class ConnectionRules : public testing::TestWithParam<ConnectionCase>
{
};

TEST_P(ConnectionRules, KeepTheConnectionAsAskedAndSaySo)
{
    const ConnectionCase &c = GetParam();
    // HTTP/1.0 stays open only for a keep-alive token, in any case and with spaces. HTTP/1.1 stays
    // open unless "close" appears, alone or in a list.
    EXPECT_EQ(asksToKeepOpen(c.version, c.connection), c.keepOpen);
    // A 1.0 connection kept open answers "keep-alive". A 1.1 one kept open sends no header, since
    // staying open is its default.
    EXPECT_EQ(connectionHeaderFor(c.version, c.keepOpen), c.answer);
    // Closed for the engine's own reasons, any request is told so.
    EXPECT_EQ(connectionHeaderFor(c.version, false), std::optional<std::string>("close"));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ConnectionRules,
    testing::Values(ConnectionCase {"HTTP/1.0", "", false, "close"},
                    ConnectionCase {"HTTP/1.0", "keep-alive", true, "keep-alive"},
                    ConnectionCase {"HTTP/1.0", "Keep-Alive", true, "keep-alive"},
                    ConnectionCase {"HTTP/1.0", " KEEP-ALIVE ", true, "keep-alive"},
                    ConnectionCase {"HTTP/1.0", "keep-alive, close", false, "close"},
                    ConnectionCase {"HTTP/1.0", "close", false, "close"},
                    ConnectionCase {"HTTP/1.0", "Close", false, "close"},
                    ConnectionCase {"HTTP/1.1", "", true, std::nullopt},
                    ConnectionCase {"HTTP/1.1", "keep-alive", true, std::nullopt},
                    ConnectionCase {"HTTP/1.1", "close", false, "close"},
                    ConnectionCase {"HTTP/1.1", "TE, Close", false, "close"}));

} // namespace
} // namespace torvel
