// SPDX-License-Identifier: MIT
// The request as handlers see it: headers by name in any case, query parameters, cookies.

#include "http_types.h"

#include <gtest/gtest.h>

#include <string>

namespace torvel {
namespace {

TEST(Request, FindsTheFirstHeaderOfANameInAnyCase)
{
    Request req;
    // The two Connection lines differ only in the case of their names, so the expected
    // "Keep-Alive" shows that the lookup ignores case and that the earlier entry in the list wins
    // over the later "x".
    req.headers = {{"Content-Length", "12"}, {"connection", "Keep-Alive"}, {"Connection", "x"}};
    EXPECT_EQ(req.header("content-length"), "12");
    EXPECT_EQ(req.header("CONNECTION"), "Keep-Alive");
    EXPECT_TRUE(req.hasHeader("Connection"));
    EXPECT_FALSE(req.hasHeader("Transfer-Encoding"));
    // A header that is absent reads as an empty string rather than failing, so callers that must
    // tell absence apart use hasHeader.
    EXPECT_EQ(req.header("Transfer-Encoding"), "");
}

TEST(Request, FindsTheFirstQueryParameterByItsExactName)
{
    Request req;
    // Parameter names compare exactly: "ID" is its own entry, and the second "id" is never
    // returned because the first one is found before it.
    req.params = {{"id", "first"}, {"ID", "upper"}, {"id", "second"}};
    EXPECT_EQ(req.param("id"), "first");
    EXPECT_EQ(req.param("ID"), "upper");
    EXPECT_EQ(req.param("other"), "");
}

// One row of the cookie table. The label names the generated test, the headers become the
// request's headers, and session is the expected torvel_session value, which is empty when nothing
// should be found.
struct CookieCase
{
    const char *label;
    HeaderList headers;
    std::string session;
};

class Cookies : public testing::TestWithParam<CookieCase>
{
};

TEST_P(Cookies, GiveTheNamedCookiesValue)
{
    Request req;
    req.headers = GetParam().headers;
    EXPECT_EQ(req.cookie("torvel_session"), GetParam().session);
}

// Only the first Cookie header is searched, and a cookie's name must match whole. A cookie with no
// '=' or with an empty value gives "", the same result as no cookie at all.
INSTANTIATE_TEST_SUITE_P(
    Headers, Cookies,
    testing::Values(
        CookieCase {"alone", {{"Cookie", "torvel_session=abc"}}, "abc"},
        CookieCase {"among_others", {{"cookie", "a=1; torvel_session=abc; b=2"}}, "abc"},
        CookieCase {"first_of_two", {{"Cookie", "torvel_session=1;torvel_session=2"}}, "1"},
        CookieCase {"prefix_is_another_cookie", {{"Cookie", "xtorvel_session=abc"}}, ""},
        CookieCase {"without_value", {{"Cookie", "torvel_session"}}, ""},
        CookieCase {"empty_value", {{"Cookie", "torvel_session="}}, ""},
        CookieCase {
            "only_the_first_header", {{"Cookie", "a=1"}, {"Cookie", "torvel_session=abc"}}, ""},
        CookieCase {"no_cookie_header", {{"Host", "x"}}, ""}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace torvel
