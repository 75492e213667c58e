// SPDX-License-Identifier: MIT
#include "query_string.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

TEST(QueryString, DecodesPercentAndPlus)
{
    EXPECT_EQ(percentDecoded("a%20b+c", true), "a b c");
    EXPECT_EQ(percentDecoded("a%20b+c", false), "a b+c");
    // Hex digits are accepted in either case, and the result is raw bytes without any UTF-8 check.
    EXPECT_EQ(percentDecoded("%C3%b1", true), "\xc3\xb1");
    EXPECT_EQ(percentDecoded("100%", true), "100%");
    EXPECT_EQ(percentDecoded("%4", true), "%4");
    // A bad escape stays as written and decoding resumes after it: "%zz" is kept, while "%41"
    // becomes "A".
    EXPECT_EQ(percentDecoded("%zz%41", true), "%zzA");
    EXPECT_EQ(percentDecoded("%00", true), std::string(1, '\0'));
}

TEST(QueryString, SplitsPairs)
{
    const HeaderList expected {{"id", "0123"}, {"x", ""}, {"a b", "c=d"}, {"id", "2"}};
    // Empty pairs are skipped and a bare name gets "". Only the first '=' splits a pair, names are
    // decoded too, and duplicates stay in order.
    EXPECT_EQ(queryParams("id=0123&x&&a+b=c%3Dd&id=2"), expected);
    EXPECT_TRUE(queryParams("").empty());
}

} // namespace
} // namespace torvel
