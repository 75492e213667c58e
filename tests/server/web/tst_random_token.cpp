// SPDX-License-Identifier: MIT
#include "random_token.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

TEST(RandomToken, Gives128BitHexTokens)
{
    const std::string a = newToken(), b = newToken();
    EXPECT_TRUE(isToken(a));
    EXPECT_NE(a, b);
    // Uppercase hex is refused, and dropping one character fails too, so only one exact form
    // counts as a token.
    EXPECT_FALSE(isToken("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(isToken(a.substr(1)));
    EXPECT_TRUE(constantTimeEqual(a, a));
    EXPECT_FALSE(constantTimeEqual(a, b));
    // Strings of different lengths compare unequal.
    EXPECT_FALSE(constantTimeEqual(a, ""));
}

} // namespace
} // namespace torvel
