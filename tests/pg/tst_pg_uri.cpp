// SPDX-License-Identifier: MIT
#include "pg_uri.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

// Input URI, the expected result of uriWithoutPassword and the passwords uriPasswords must report,
// in order.
struct UriCase
{
    const char *uri;
    const char *withoutPassword;
    std::vector<std::string> passwords;
};

class PgUriTest : public testing::TestWithParam<UriCase>
{
};

TEST_P(PgUriTest, PasswordLeavesTheUriAndIsFoundForScrubbing)
{
    const UriCase &c = GetParam();
    // The stripped URI keeps user, hosts, ports, path and the other query parameters in their
    // order.
    EXPECT_EQ(uriWithoutPassword(c.uri), c.withoutPassword);
    EXPECT_EQ(uriPasswords(c.uri), c.passwords);
}

// Cases: no password, one percent-encoded and reported both as written and decoded, an empty one
// that yields nothing, an IPv6 host, a password query parameter at either end or with an encoded
// name, passwords in both places, and forms that must come out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Forms, PgUriTest,
    testing::Values(
        UriCase {"postgresql://torvel@db:5432/torvel", "postgresql://torvel@db:5432/torvel", {}},
        UriCase {"postgresql://torvel:s3cret@db:5432/torvel",
                 "postgresql://torvel@db:5432/torvel",
                 {"s3cret"}},
        UriCase {"postgres://u:p%40ss@h/d", "postgres://u@h/d", {"p%40ss", "p@ss"}},
        UriCase {"postgresql://u:@h/d", "postgresql://u@h/d", {}},
        UriCase {"postgresql://u:pw@[::1]:5432/d", "postgresql://u@[::1]:5432/d", {"pw"}},
        // A ':' in the password: the user ends at the first one.
        UriCase {"postgresql://u:a:b@h/d", "postgresql://u@h/d", {"a:b"}},
        UriCase {"postgresql://u@h/d?password=xyz&sslmode=require",
                 "postgresql://u@h/d?sslmode=require",
                 {"xyz"}},
        UriCase {"postgresql://u@h/d?sslmode=require&password=xyz",
                 "postgresql://u@h/d?sslmode=require",
                 {"xyz"}},
        UriCase {"postgresql://u@h/d?pass%77ord=xyz", "postgresql://u@h/d", {"xyz"}},
        UriCase {"postgresql://u:a@h1:5432,h2:5433/d?passfile=/x&password=b",
                 "postgresql://u@h1:5432,h2:5433/d?passfile=/x",
                 {"a", "b"}},
        // An '@' after the first '/' belongs to the database name, as libpq reads it.
        UriCase {"postgresql://h/d@x", "postgresql://h/d@x", {}},
        UriCase {"postgresql://", "postgresql://", {}},
        UriCase {"host=h password=x", "host=h password=x", {}}));

// Text, secrets to hide, and the expected text with each occurrence replaced by ***.
struct ScrubCase
{
    const char *text;
    std::vector<std::string> secrets;
    const char *scrubbed;
};

class PgScrubTest : public testing::TestWithParam<ScrubCase>
{
};

TEST_P(PgScrubTest, EveryOccurrenceGoes)
{
    const ScrubCase &c = GetParam();
    // Every occurrence of every secret is replaced, however often it appears.
    EXPECT_EQ(scrubSecrets(c.text, c.secrets), c.scrubbed);
}

// The last two cases: a secret found inside *** still gets one replacement per occurrence, and an
// empty secret changes nothing.
INSTANTIATE_TEST_SUITE_P(Texts, PgScrubTest,
                         testing::Values(ScrubCase {"no secret here", {"pw"}, "no secret here"},
                                         ScrubCase {"pw and pw again", {"pw"}, "*** and *** again"},
                                         // The longer form first, so that no part of it is left.
                                         ScrubCase {"bad token: \"p%40ss\" (p@ss)",
                                                    {"p@ss", "p%40ss"},
                                                    "bad token: \"***\" (***)"},
                                         // A secret that "***" itself contains does not loop.
                                         ScrubCase {"a*b", {"*"}, "a***b"},
                                         ScrubCase {"text", {""}, "text"}));

TEST(PgUri, KnowsItsSchemes)
{
    EXPECT_TRUE(isPgUri("postgresql://h/d"));
    EXPECT_TRUE(isPgUri("postgres://h/d"));
    EXPECT_FALSE(isPgUri("sqlite:/var/lib/x.sqlite3"));
    EXPECT_FALSE(isPgUri("host=h dbname=d"));
    EXPECT_FALSE(isPgUri("POSTGRESQL://h/d"));
}

} // namespace
} // namespace torvel
