// SPDX-License-Identifier: MIT
#include "request_log.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

TEST(RequestLog, KeepsNoQueryAndNoControlCharacters)
{
    // The duration is printed with one decimal, so 12.34 becomes 12.3, and the query string is
    // dropped.
    EXPECT_EQ(requestLogLine("POST", "/prebabel_e.asp", 302, 12.34),
              "POST /prebabel_e.asp 302 12.3 ms");
    EXPECT_EQ(requestLogLine("GET", "/analizado_ifr.asp?id=0123456789abcdef", 200, 1),
              "GET /analizado_ifr.asp 200 1.0 ms");
    // Control characters and spaces in the path each become '?', so an embedded CR LF cannot start
    // a forged second log line.
    EXPECT_EQ(requestLogLine("GET", "/a\r\nGET /forged 200", 404, 0),
              "GET /a??GET?/forged?200 404 0.0 ms");
}

} // namespace
} // namespace torvel
