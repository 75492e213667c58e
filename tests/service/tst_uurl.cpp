// SPDX-License-Identifier: MIT
#include "UUrl.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// An absolute base address, a reference to resolve against it, and the address the resolution must
// give.
struct ResolveCase
{
    const char *base;
    const char *reference;
    const char *expected;
};

class ReferenceResolution : public testing::TestWithParam<ResolveCase>
{
};

// The reference is streamed on failure so that a failing case can be told apart in the output.
TEST_P(ReferenceResolution, FollowsRfc3986)
{
    const ResolveCase c = GetParam();
    EXPECT_EQ(ResolveReference(c.base, c.reference), c.expected) << c.reference;
}

// RFC 3986 section 5.4 with its base "http://a/b/c/d;p?q", and the service's own shapes.
INSTANTIATE_TEST_SUITE_P(
    Rfc3986, ReferenceResolution,
    testing::Values(ResolveCase {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
                    ResolveCase {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
                    ResolveCase {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
                    ResolveCase {"http://a/b/c/d;p?q", "/g", "http://a/g"},
                    ResolveCase {"http://a/b/c/d;p?q", "//g", "http://g"},
                    ResolveCase {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
                    ResolveCase {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
                    ResolveCase {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
                    ResolveCase {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
                    ResolveCase {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
                    ResolveCase {"http://a/b/c/d;p?q", "..", "http://a/b/"},
                    ResolveCase {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
                    ResolveCase {"http://a/b/c/d;p?q", "../..", "http://a/"},
                    ResolveCase {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
                    ResolveCase {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
                    ResolveCase {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
                    ResolveCase {"http://a/b/c/d;p?q", "g..", "http://a/b/c/g.."},
                    ResolveCase {"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
                    ResolveCase {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
                    ResolveCase {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
                    ResolveCase {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
                    ResolveCase {"http://a/b/c/d;p?q", "http:g", "http:g"},
                    ResolveCase {"http://h:81/torvel/prebabel_e.asp", "jom_e/r.asp?id=1",
                                 "http://h:81/torvel/jom_e/r.asp?id=1"},
                    ResolveCase {"http://h/prebabel_e.asp", "https://o/x", "https://o/x"},
                    ResolveCase {"http://h", "x", "http://h/x"}));

// The expected host, port, request target (path plus query, without the fragment) and Host header
// value for one address.
struct ParseCase
{
    const char *url;
    const char *host;
    int port;
    const char *target;
    const char *hostHeader;
};

class UrlParsing : public testing::TestWithParam<ParseCase>
{
};

TEST_P(UrlParsing, SplitsHostPortTarget)
{
    const ParseCase c = GetParam();
    // ParseUrl throws std::invalid_argument instead of returning a partial result, as the refusal
    // test below shows.
    const TUrl u = ParseUrl(c.url);
    EXPECT_EQ(u.Host, c.host);
    EXPECT_EQ(u.Port, c.port);
    EXPECT_EQ(u.Target, c.target);
    EXPECT_EQ(u.HostHeader(), c.hostHeader);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParsing,
    testing::Values(ParseCase {"http://h/prebabel_e.asp", "h", 80, "/prebabel_e.asp", "h"},
                    ParseCase {"http://h:80/x", "h", 80, "/x", "h"},
                    ParseCase {"http://Torvel.Example:8642/a/b?q=1#f", "Torvel.Example", 8642,
                               "/a/b?q=1", "Torvel.Example:8642"},
                    ParseCase {"http://h", "h", 80, "/", "h"},
                    ParseCase {"http://h?x", "h", 80, "/?x", "h"},
                    ParseCase {"http://user:pw@h:81/p", "h", 81, "/p", "h:81"},
                    ParseCase {"HTTP://h/", "h", 80, "/", "h"}));

// Each of these must throw: empty, a relative path, no scheme, one slash, an empty host, port 0,
// port 99999 and a port with a letter.
TEST(UrlParsing, RefusesWhatIsNoAbsoluteAddress)
{
    for (const char *bad : {"", "/relative", "h/x", "http:/x", "http://", "http://h:0/",
                            "http://h:99999/", "http://h:8x/"})
        EXPECT_THROW(ParseUrl(bad), std::invalid_argument) << bad;
}

// Spaces, controls, DEL, NUL and every byte from 0x80 up become %XX with upper-case hex; printable
// ASCII, including "%", "?", "=" and "&", is kept, so a path that is already encoded is not
// encoded twice.
TEST(PercentEncoding, EncodesBlanksControlsAndHighBytesOnly)
{
    EXPECT_EQ(PercentEncodeUnsafeBytes("/a b\tc\r\nd\x7F\x80\xC3\xA9~!?=&%"),
              "/a%20b%09c%0D%0Ad%7F%80%C3%A9~!?=&%");
    EXPECT_EQ(PercentEncodeUnsafeBytes(std::string("\0x", 2)), "%00x");
    EXPECT_EQ(PercentEncodeUnsafeBytes("/plain/path?q=1"), "/plain/path?q=1");
}

} // namespace
