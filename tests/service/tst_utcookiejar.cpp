// SPDX-License-Identifier: MIT
#include "UTCookieJar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A fixed clock, so expiry by Max-Age and Expires gives the same outcome on every run.
const std::time_t kNow = 1'800'000'000; // 2027-01-15

struct JarCase
{
    const char *name;
    std::vector<const char *> setCookies; // set by host "www.torvel.example", path "/a/up.asp"
    const char *host; // of the follow-up request
    const char *path;
    const char *expected; // its Cookie header value, "" when left out
};

class CookieJar : public testing::TestWithParam<JarCase>
{
};

TEST_P(CookieJar, SendsWhatRfc6265Allows)
{
    const JarCase c = GetParam();
    TCookieJar jar;
    for (const char *header : c.setCookies)
        jar.Store(header, "www.torvel.example", "/a/up.asp", kNow);
    EXPECT_EQ(jar.HeaderFor(c.host, c.path, kNow), c.expected);
}

std::string caseName(const testing::TestParamInfo<JarCase> &info)
{
    return info.param.name;
}

// The default path is the folder of "/a/up.asp", so "/b/x" gets nothing, and a Path only matches
// up to a "/" boundary: "/a/u" misses "/a/up.asp". Max-Age takes precedence over Expires. Control
// bytes other than tab drop the whole cookie, and a dropped cookie does not replace a kept one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieJar,
    testing::Values(
        JarCase {"Plain", {"s=1"}, "www.torvel.example", "/a/next", "s=1"},
        JarCase {"Several", {"s=1", "t=2; Path=/"}, "www.torvel.example", "/a/x", "s=1; t=2"},
        JarCase {"AttributesIgnoredAndTrimmed",
                 {" s = v 1 ; HttpOnly; Comment=x"},
                 "www.torvel.example",
                 "/a/x",
                 "s=v 1"},
        JarCase {"NewerReplacesOlder", {"s=1", "s=2"}, "www.torvel.example", "/a/x", "s=2"},
        JarCase {"EmptyValueSkipped", {"s="}, "www.torvel.example", "/a/x", ""},
        JarCase {"NoEqualsSkipped", {"novalue"}, "www.torvel.example", "/a/x", ""},
        JarCase {"SecureSkipped", {"s=1; Secure"}, "www.torvel.example", "/a/x", ""},
        JarCase {"MaxAgeZeroExpired", {"s=1; Max-Age=0"}, "www.torvel.example", "/a/x", ""},
        JarCase {"MaxAgeNegativeExpired", {"s=1; Max-Age=-5"}, "www.torvel.example", "/a/x", ""},
        JarCase {"MaxAgeFuture", {"s=1; Max-Age=60"}, "www.torvel.example", "/a/x", "s=1"},
        JarCase {"MaxAgeWinsOverExpires",
                 {"s=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
                 "www.torvel.example",
                 "/a/x",
                 "s=1"},
        JarCase {"ExpiresPast",
                 {"s=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
                 "www.torvel.example",
                 "/a/x",
                 ""},
        JarCase {"ExpiresPastOldFormat",
                 {"s=1; expires=Sunday, 06-Nov-94 08:49:37 GMT"},
                 "www.torvel.example",
                 "/a/x",
                 ""},
        JarCase {"ExpiresFuture",
                 {"s=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT"},
                 "www.torvel.example",
                 "/a/x",
                 "s=1"},
        JarCase {"HostOnlyNotForSubdomain", {"s=1"}, "sub.www.torvel.example", "/a/x", ""},
        JarCase {"HostOnlyNotForOtherHost", {"s=1"}, "torvel.example", "/a/x", ""},
        JarCase {"DomainForParentAndSiblings",
                 {"s=1; Domain=.torvel.example"},
                 "api.torvel.example",
                 "/a/x",
                 "s=1"},
        JarCase {"DomainCaseIgnored",
                 {"s=1; Domain=TORVEL.example"},
                 "WWW.Torvel.Example",
                 "/a/x",
                 "s=1"},
        JarCase {"DomainNotMatchingSetterDropped",
                 {"s=1; Domain=other.example"},
                 "other.example",
                 "/a/x",
                 ""},
        // "orvel.example" occurs in the host but is no domain of it.
        JarCase {"DomainSuffixWithoutDotDropped",
                 {"s=1; Domain=orvel.example"},
                 "www.torvel.example",
                 "/a/x",
                 ""},
        JarCase {"DomainNotSentToLookalike",
                 {"s=1; Domain=torvel.example"},
                 "eviltorvel.example",
                 "/a/x",
                 ""},
        JarCase {"DefaultPathIsFolder", {"s=1"}, "www.torvel.example", "/b/x", ""},
        JarCase {"PathPrefixNeedsSlash", {"s=1; Path=/a/u"}, "www.torvel.example", "/a/up.asp", ""},
        JarCase {"PathFolderMatches", {"s=1; Path=/a"}, "www.torvel.example", "/a/deep/x", "s=1"},
        JarCase {"PathExact", {"s=1; Path=/a/up.asp"}, "www.torvel.example", "/a/up.asp", "s=1"},
        JarCase {"PathOtherSkipped", {"s=1; Path=/other"}, "www.torvel.example", "/a/x", ""},
        JarCase {
            "RelativePathAttributeIgnored", {"s=1; Path=a"}, "www.torvel.example", "/a/x", "s=1"},
        JarCase {"TabInValueKept", {"s=a\tb"}, "www.torvel.example", "/a/x", "s=a\tb"},
        JarCase {"CrInValueDropsCookie", {"s=a\rX: 1", "t=2"}, "www.torvel.example", "/a/x", "t=2"},
        JarCase {"ControlInNameDropsCookie", {"s\x01=1"}, "www.torvel.example", "/a/x", ""},
        JarCase {
            "DelInAttributeDropsCookie", {"s=1; Path=/\x7f"}, "www.torvel.example", "/a/x", ""},
        JarCase {
            "ControlDoesNotReplaceKept", {"s=1", "s=2\x1f"}, "www.torvel.example", "/a/x", "s=1"}),
    caseName);

TEST(CookieJar, IpHostGetsNoDomainCookieOfASuffix)
{
    TCookieJar jar;
    jar.Store("s=1; Domain=0.0.1", "127.0.0.1", "/", kNow);
    jar.Store("t=2; Domain=127.0.0.1", "127.0.0.1", "/", kNow);
    EXPECT_EQ(jar.HeaderFor("127.0.0.1", "/x", kNow), "t=2");
}

TEST(CookieJar, NulAnywhereDropsCookie)
{
    TCookieJar jar;
    // Lengths are given so that the NUL stays in the string; "t=1; Path=/\0" is 12 bytes, with the
    // NUL in an attribute.
    jar.Store(std::string("s=\0", 3), "h", "/", kNow);
    jar.Store(std::string("t=1; Path=/\0", 12), "h", "/", kNow);
    jar.Store("u=3", "h", "/", kNow);
    EXPECT_EQ(jar.HeaderFor("h", "/x", kNow), "u=3");
}

TEST(CookieJar, ExpiresWhileKept)
{
    TCookieJar jar;
    jar.Store("s=1; Max-Age=10", "h", "/", kNow);
    EXPECT_EQ(jar.HeaderFor("h", "/", kNow + 9), "s=1");
    // Max-Age=10 stored at kNow is still sent at kNow+9 and no longer at kNow+10.
    EXPECT_EQ(jar.HeaderFor("h", "/", kNow + 10), "");
}

// A Set-Cookie value of exactly length bytes: name=value, then "; Path=/".
std::string cookieOfLength(const std::string &name, std::size_t length)
{
    const std::string attributes = "; Path=/";
    // For name "kept" and length L: 4 + 1 + (L - 13) + 8 = L. length must be at least name.size()
    // + 9, otherwise the unsigned count wraps around.
    return name + "=" + std::string(length - name.size() - 1 - attributes.size(), 'v') + attributes;
}

// The names in a Cookie header value, in order.
std::vector<std::string> namesIn(const std::string &header)
{
    std::vector<std::string> names;
    for (std::size_t at = 0; at < header.size();) {
        // Pairs are split on "; " and the name is the text before '=', so every pair must contain
        // '='.
        const std::size_t end = std::min(header.find("; ", at), header.size());
        names.push_back(header.substr(at, header.find('=', at) - at));
        // Stepping past "; " after the last pair takes at beyond the end and ends the loop.
        at = end + 2;
    }
    return names;
}

// Names from prefix+from up to prefix+(to-1).
std::vector<std::string> numbered(const std::string &prefix, int from, int to)
{
    std::vector<std::string> names;
    for (int i = from; i < to; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

// The limit counts the whole Set-Cookie string, attributes included; one byte more and the cookie
// is ignored.
TEST(CookieJarBounds, CookieOfTheLongestLengthKeptOneByteMoreIgnored)
{
    TCookieJar jar;
    jar.Store(cookieOfLength("kept", TCookieJar::kMaxCookieBytes), "h", "/", kNow);
    jar.Store(cookieOfLength("past", TCookieJar::kMaxCookieBytes + 1), "h", "/", kNow);
    EXPECT_EQ(namesIn(jar.HeaderFor("h", "/", kNow)), std::vector<std::string> {"kept"});
}

// The 51st cookie of a domain pushes out its oldest, c0; the other domain's cookie stays.
TEST(CookieJarBounds, FiftyPerDomainThenTheOldestGoes)
{
    TCookieJar jar;
    jar.Store("other=1", "other.example", "/", kNow);
    for (int i = 0; i < 50; ++i)
        jar.Store("c" + std::to_string(i) + "=1", "h.example", "/", kNow);
    EXPECT_EQ(namesIn(jar.HeaderFor("h.example", "/", kNow)), numbered("c", 0, 50));
    jar.Store("c50=1", "h.example", "/", kNow);
    EXPECT_EQ(namesIn(jar.HeaderFor("h.example", "/", kNow)), numbered("c", 1, 51));
    EXPECT_EQ(jar.HeaderFor("other.example", "/", kNow), "other=1");
}

// c7 has expired at kNow+5, so its slot is freed and c0 stays.
TEST(CookieJarBounds, AnExpiredCookieMakesRoomBeforeTheOldest)
{
    TCookieJar jar;
    for (int i = 0; i < 50; ++i)
        jar.Store("c" + std::to_string(i) + (i == 7 ? "=1; Max-Age=5" : "=1"), "h", "/", kNow);
    jar.Store("c50=1", "h", "/", kNow + 5);
    std::vector<std::string> expected = numbered("c", 0, 51);
    expected.erase(expected.begin() + 7);
    EXPECT_EQ(namesIn(jar.HeaderFor("h", "/", kNow + 5)), expected);
}

// 60 hosts of 50 fill 3000; the next cookie, on a new host, pushes out the oldest of all, h0's c0,
// and h59 keeps all 50.
TEST(CookieJarBounds, ThreeThousandInAllThenTheOldestGoes)
{
    TCookieJar jar;
    for (int host = 0; host < 60; ++host)
        for (int i = 0; i < 50; ++i)
            jar.Store("c" + std::to_string(i) + "=1", "h" + std::to_string(host), "/", kNow);
    EXPECT_EQ(namesIn(jar.HeaderFor("h0", "/", kNow)), numbered("c", 0, 50));
    jar.Store("c0=1", "h60", "/", kNow);
    EXPECT_EQ(namesIn(jar.HeaderFor("h0", "/", kNow)), numbered("c", 1, 50));
    EXPECT_EQ(namesIn(jar.HeaderFor("h59", "/", kNow)), numbered("c", 0, 50));
    EXPECT_EQ(jar.HeaderFor("h60", "/", kNow), "c0=1");
}

// The Cookie header of seventeen cookies: sixteen pairs of 3853 bytes, then one of lastLength.
std::string headerOfSeventeen(std::size_t lastLength)
{
    TCookieJar jar;
    for (int i = 0; i < 16; ++i)
        jar.Store("c" + std::to_string(i + 10) + "=" + std::string(3849, 'v'), "h", "/", kNow);
    // The last pair is "c26=" plus lastLength - 4 bytes, lastLength in all.
    jar.Store("c26=" + std::string(lastLength - 4, 'v'), "h", "/", kNow);
    return jar.HeaderFor("h", "/", kNow);
}

TEST(CookieJarBounds, HeaderOfTheLongestLengthWholeOneByteMoreLeavesTheOldestOut)
{
    // 16 pairs of 3853 bytes, one of 3856 and 16 separators: 65536 bytes.
    const std::string whole = headerOfSeventeen(3856);
    EXPECT_EQ(whole.size(), TCookieJar::kMaxHeaderBytes);
    EXPECT_EQ(namesIn(whole), numbered("c", 10, 27));
    const std::string cut = headerOfSeventeen(3857);
    EXPECT_EQ(namesIn(cut), numbered("c", 11, 27));
    // One byte over the limit leaves out the oldest pair, c10, and its separator: 65537 - 3853 - 2
    // = 61682 bytes.
    EXPECT_EQ(cut.size(), TCookieJar::kMaxHeaderBytes + 1 - 3853 - 2);
}

struct DateCase
{
    const char *text;
    bool valid;
    std::time_t expected;
};

class CookieDate : public testing::TestWithParam<DateCase>
{
};

TEST_P(CookieDate, ParsesTheUsualForms)
{
    const DateCase c = GetParam();
    std::time_t t = 0;
    // ParseCookieDate returns whether the text is a date and sets t only for the cases checked
    // here.
    ASSERT_EQ(ParseCookieDate(c.text, t), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(t, c.expected) << c.text;
    }
}

// The RFC 1123, RFC 850 (two-digit year 94 read as 1994) and asctime forms give the same instant.
// The 2048 leap day lies past the 32-bit time range. A missing time, day 32 and hour 24 are
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieDate,
    testing::Values(DateCase {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
                    DateCase {"Sunday, 06-Nov-94 08:49:37 GMT", true, 784111777},
                    DateCase {"Sun Nov  6 08:49:37 1994", true, 784111777},
                    DateCase {"Thu, 01 Jan 1970 00:00:00 GMT", true, 0},
                    DateCase {"Sat, 29 Feb 2048 23:59:59 GMT", true, 2466633599},
                    DateCase {"06 Nov 1994", false, 0},
                    DateCase {"Sun, 32 Nov 1994 08:49:37 GMT", false, 0},
                    DateCase {"Sun, 06 Nov 1994 24:00:00 GMT", false, 0},
                    DateCase {"garbage", false, 0}));

} // namespace
