// SPDX-License-Identifier: MIT
#include "pg_connection.h"
#include "pg_error.h"
#include "throwaway_cluster.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace torvel {
namespace {

using std::chrono::milliseconds;
using test::cluster;

PgSettings settings(std::string uri = cluster().uri())
{
    PgSettings s;
    s.uri = std::move(uri);
    return s;
}

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const PgStatement echoFloat8 {"echo_float8", "SELECT $1 AS v", {PgType::Float8}};
const PgStatement echoText {"echo_text", "SELECT $1 AS v", {PgType::Text}};
const PgStatement echoBytes {"echo_bytes", "SELECT $1 AS v", {PgType::Bytea}};
const PgStatement echoInt8 {"echo_int8", "SELECT $1 AS v", {PgType::Int8}};

// The values go through a table, so through storage and back, not only through the parser.
class PgRoundTripTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        PgConnection c(settings());
        c.execute({"create_values",
                   "CREATE TABLE IF NOT EXISTS kept_values (id int8 PRIMARY KEY, "
                   "t text, b bytea, f float8, i int8, ok bool)",
                   {}});
    }

    void keep(const std::vector<PgParam> &row)
    {
        m_c.execute({"put_value",
                     "INSERT INTO kept_values VALUES ($1, $2, $3, $4, $5, $6)",
                     {PgType::Int8, PgType::Text, PgType::Bytea, PgType::Float8, PgType::Int8,
                      PgType::Bool}},
                    row);
    }
    PgResult fetch(std::int64_t id)
    {
        return m_c.execute(
            {"get_value", "SELECT t, b, f, i, ok FROM kept_values WHERE id = $1", {PgType::Int8}},
            {PgParam::int8(id)});
    }
    std::int64_t nextId() { return ++s_lastId; }

    PgConnection m_c {settings()};
    static inline std::int64_t s_lastId = 0;
};

TEST_F(PgRoundTripTest, Float8KeepsEveryBit)
{
    std::vector<double> values = {0.1,
                                  -0.0,
                                  0.0,
                                  1.0 / 3.0,
                                  0.30000000000000004,
                                  M_PI,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::epsilon(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  123456789.12345678};
    std::mt19937_64 random(20240607);
    while (values.size() < 400) {
        std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
    }
    for (double value : values) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << value);
        const std::int64_t id = nextId();
        keep({PgParam::int8(id), PgParam::null(PgType::Text), PgParam::null(PgType::Bytea),
              PgParam::float8(value), PgParam::null(PgType::Int8), PgParam::null(PgType::Bool)});
        const double stored = fetch(id).row(0).float8("f");
        const double echoed = m_c.execute(echoFloat8, {PgParam::float8(value)}).row(0).float8("v");
        if (std::isnan(value)) { // PostgreSQL has one NaN
            EXPECT_TRUE(std::isnan(stored));
            EXPECT_TRUE(std::isnan(echoed));
        } else {
            EXPECT_EQ(bitsOf(stored), bitsOf(value));
            EXPECT_EQ(bitsOf(echoed), bitsOf(value));
        }
    }
}

struct TextCase
{
    const char *name;
    std::string text;
};

class PgTextRoundTripTest : public PgRoundTripTest, public testing::WithParamInterface<TextCase>
{
};

TEST_P(PgTextRoundTripTest, TextComesBackByteForByte)
{
    const std::string &text = GetParam().text;
    const std::int64_t id = nextId();
    keep({PgParam::int8(id), PgParam::text(text), PgParam::null(PgType::Bytea),
          PgParam::null(PgType::Float8), PgParam::null(PgType::Int8), PgParam::null(PgType::Bool)});
    EXPECT_EQ(fetch(id).row(0).text("t"), text);
    EXPECT_EQ(m_c.execute(echoText, {PgParam::text(text)}).row(0).text("v"), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, PgTextRoundTripTest,
                         testing::Values(TextCase {"empty", ""},
                                         TextCase {"spanish", "Peñalara – Navacerrada €"},
                                         // A value is never SQL, whatever it holds.
                                         TextCase {"sql", "x'); DROP TABLE kept_values; --"},
                                         TextCase {"quotes", "\\' \" \\\\ $1 $$"},
                                         TextCase {"long", std::string(200000, 'k') + "ñ"}),
                         [](const testing::TestParamInfo<TextCase> &info) {
                             return info.param.name;
                         });

struct BytesCase
{
    const char *name;
    std::string bytes;
};

std::string everyByte()
{
    std::string out;
    for (int i = 0; i < 256; ++i)
        out += char(i);
    return out;
}

std::string randomBytes(std::size_t size)
{
    std::mt19937 random(7);
    std::string out(size, '\0');
    for (char &c : out)
        c = char(random());
    return out;
}

class PgBytesRoundTripTest : public PgRoundTripTest, public testing::WithParamInterface<BytesCase>
{
};

TEST_P(PgBytesRoundTripTest, ByteaComesBackByteForByte)
{
    const std::string &bytes = GetParam().bytes;
    const std::int64_t id = nextId();
    keep({PgParam::int8(id), PgParam::null(PgType::Text), PgParam::bytes(bytes),
          PgParam::null(PgType::Float8), PgParam::null(PgType::Int8), PgParam::null(PgType::Bool)});
    EXPECT_EQ(fetch(id).row(0).bytes("b"), bytes);
    EXPECT_EQ(m_c.execute(echoBytes, {PgParam::bytes(bytes)}).row(0).bytes("v"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Blobs, PgBytesRoundTripTest,
                         testing::Values(BytesCase {"empty", ""},
                                         BytesCase {"nul", std::string("\0\0a\0", 4)},
                                         BytesCase {"everyByte", everyByte()},
                                         BytesCase {"fourMiB", randomBytes(std::size_t(4) << 20)}),
                         [](const testing::TestParamInfo<BytesCase> &info) {
                             return info.param.name;
                         });

TEST_F(PgRoundTripTest, IntegersBooleansAndNulls)
{
    const std::int64_t id = nextId();
    keep({PgParam::int8(id), PgParam::null(PgType::Text), PgParam::null(PgType::Bytea),
          PgParam::null(PgType::Float8), PgParam::int8(std::numeric_limits<std::int64_t>::min()),
          PgParam::boolean(true)});
    const PgResult result = fetch(id);
    const PgRow row = result.row(0);
    EXPECT_EQ(row.int8("i"), std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(row.boolean("ok"));
    EXPECT_TRUE(row.isNull("t"));
    EXPECT_TRUE(row.isNull("f"));
    EXPECT_FALSE(row.isNull("i"));
    EXPECT_THROW(row.text("t"), PgUsageError);
    EXPECT_THROW(row.float8("no_such_column"), PgUsageError);
    EXPECT_THROW(result.row(1), PgUsageError);
    EXPECT_EQ(m_c.execute(echoInt8, {PgParam::int8(std::numeric_limits<std::int64_t>::max())})
                  .row(0)
                  .int8("v"),
              std::numeric_limits<std::int64_t>::max());
}

TEST(PgParam, TextWithNulIsRefusedRatherThanCut)
{
    EXPECT_THROW(PgParam::text(std::string("ab\0cd", 5)), PgUsageError);
}

TEST(PgConnection, ParametersMustMatchTheDeclaredTypes)
{
    PgConnection c(settings());
    EXPECT_THROW(c.execute(echoFloat8, {PgParam::text("1.5")}), PgUsageError);
    EXPECT_THROW(c.execute(echoFloat8, {}), PgUsageError);
    EXPECT_THROW(c.execute(echoFloat8, {PgParam::float8(1), PgParam::float8(2)}), PgUsageError);
    EXPECT_EQ(c.execute(echoFloat8, {PgParam::float8(1.5)}).row(0).float8("v"), 1.5);
    // One name, one statement: the connection has prepared it already.
    EXPECT_THROW(
        c.execute({"echo_float8", "SELECT $1 + 1 AS v", {PgType::Float8}}, {PgParam::float8(1.5)}),
        PgUsageError);
}

TEST(PgConnection, StatementErrorLeavesTheConnectionUsable)
{
    PgConnection c(settings());
    try {
        c.execute({"broken", "SELEC 1", {}});
        FAIL() << "no error";
    } catch (const PgStatementError &e) {
        EXPECT_EQ(e.sqlstate(), "42601");
    }
    try {
        c.execute({"divide", "SELECT 1 / $1 AS v", {PgType::Int8}}, {PgParam::int8(0)});
        FAIL() << "no error";
    } catch (const PgStatementError &e) {
        EXPECT_EQ(e.sqlstate(), "22012");
    }
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.execute(echoInt8, {PgParam::int8(7)}).row(0).int8("v"), 7);
    EXPECT_EQ(c.execute({"divide", "SELECT 1 / $1 AS v", {PgType::Int8}}, {PgParam::int8(1)})
                  .row(0)
                  .int8("v"),
              1);
}

TEST(PgConnection, StatementTimeoutCancelsALongerStatementOnly)
{
    PgSettings s = settings();
    s.statementTimeout = milliseconds(300);
    PgConnection c(s);
    const PgStatement sleep {"sleep", "SELECT true AS slept FROM pg_sleep($1)", {PgType::Float8}};
    EXPECT_TRUE(c.execute(sleep, {PgParam::float8(0.01)}).row(0).boolean("slept"));
    try {
        c.execute(sleep, {PgParam::float8(30)});
        FAIL() << "no error";
    } catch (const PgStatementError &e) {
        EXPECT_EQ(e.sqlstate(), "57014");
    }
    EXPECT_TRUE(c.execute(sleep, {PgParam::float8(0.01)}).row(0).boolean("slept"));
    EXPECT_EQ(c.execute({"timeout_setting", "SELECT current_setting('statement_timeout') AS v", {}})
                  .row(0)
                  .text("v"),
              "300ms");
}

TEST(PgConnection, EndedByTheServerIsLost)
{
    PgConnection victim(settings());
    PgConnection killer(settings());
    const std::int64_t pid
        = victim.execute({"backend", "SELECT pg_backend_pid() AS pid", {}}).row(0).int8("pid");
    killer.execute({"terminate", "SELECT pg_terminate_backend($1::int4) AS done", {PgType::Int8}},
                   {PgParam::int8(pid)});
    EXPECT_THROW(victim.execute(echoInt8, {PgParam::int8(1)}), PgConnectionLost);
    EXPECT_FALSE(victim.isOpen());
    EXPECT_THROW(victim.execute(echoInt8, {PgParam::int8(1)}), PgConnectionLost);
}

TEST(PgConnection, CheckAliveSeesAnEndedSessionWithoutAStatement)
{
    PgConnection victim(settings());
    PgConnection killer(settings());
    EXPECT_TRUE(victim.checkAlive());
    const std::int64_t pid
        = victim.execute({"backend", "SELECT pg_backend_pid() AS pid", {}}).row(0).int8("pid");
    killer.execute(
        {"terminate_wait", "SELECT pg_terminate_backend($1::int4, 30000) AS done", {PgType::Int8}},
        {PgParam::int8(pid)});
    EXPECT_FALSE(victim.checkAlive());
    EXPECT_FALSE(victim.isOpen());
}

TEST(PgConnection, MovesOwnership)
{
    PgConnection first(settings());
    PgConnection second(std::move(first));
    EXPECT_FALSE(first.isOpen()); // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_THROW(first.execute(echoInt8, {PgParam::int8(1)}), PgConnectionLost);
    EXPECT_EQ(second.execute(echoInt8, {PgParam::int8(2)}).row(0).int8("v"), 2);
}

TEST(PgConnection, RefusedPortIsLost)
{
    EXPECT_THROW(PgConnection(settings("postgresql://torvel@127.0.0.1:"
                                       + std::to_string(test::closedPort()) + "/torvel")),
                 PgConnectionLost);
}

TEST(PgConnection, ServerThatNeverAnswersIsLostAtTheConnectTimeout)
{
    test::SilentListener silent;
    PgSettings s
        = settings("postgresql://torvel@127.0.0.1:" + std::to_string(silent.port()) + "/torvel");
    s.connectTimeout = milliseconds(400);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(PgConnection {s}, PgConnectionLost);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(400));
    EXPECT_LT(waited, milliseconds(400) + std::chrono::seconds(10));
}

TEST(PgConnection, SettingsAreChecked)
{
    EXPECT_THROW(PgConnection(settings("host=127.0.0.1 password=hunter2")), PgUsageError);
    try {
        PgConnection c(settings("host=127.0.0.1 password=hunter2"));
    } catch (const PgUsageError &e) {
        EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
    }
    PgSettings zero = settings();
    zero.statementTimeout = milliseconds(0);
    EXPECT_THROW(PgConnection {zero}, PgUsageError);
    zero = settings();
    zero.connectTimeout = milliseconds(0);
    EXPECT_THROW(PgConnection {zero}, PgUsageError);
}

// The URIs are made when a test runs: the cluster starts after the tests are listed.
struct SecretCase
{
    const char *name;
    std::string (*uri)();
    const char *secret;
};

class PgSecretTest : public testing::TestWithParam<SecretCase>
{
};

TEST_P(PgSecretTest, PasswordNeverInTheMessage)
{
    try {
        PgConnection c(settings(GetParam().uri()));
        FAIL() << "connected";
    } catch (const PgConnectionLost &e) {
        EXPECT_EQ(std::string(e.what()).find(GetParam().secret), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("PostgreSQL postgresql://"), std::string::npos)
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Uris, PgSecretTest,
    testing::Values(
        SecretCase {"wrongPassword", [] { return cluster().uriWithPassword("Wr0ngHorse"); },
                    "Wr0ngHorse"},
        SecretCase {"encodedPassword", [] { return cluster().uriWithPassword("Wr0ng%40Horse"); },
                    "Wr0ng@Horse"},
        SecretCase {"parameter",
                    [] {
                        return "postgresql://torvel@127.0.0.1:" + std::to_string(test::closedPort())
                            + "/torvel?password=Wr0ngHorse";
                    },
                    "Wr0ngHorse"},
        // libpq quotes the whole URI when it cannot parse it.
        SecretCase {"malformed",
                    [] { return std::string("postgresql://torvel:Wr0ngHorse@[::1:5432/torvel"); },
                    "Wr0ngHorse"},
        SecretCase {
            "badEscape",
            [] { return std::string("postgresql://torvel:Wr0ng%zzHorse@127.0.0.1/torvel"); },
            "Horse"}),
    [](const testing::TestParamInfo<SecretCase> &info) { return info.param.name; });

TEST(PgConnection, NoPasswordAtAllSaysWhereItBelongs)
{
    try {
        PgConnection c(settings(cluster().uri().substr(0, cluster().uri().find('?'))
                                + "?passfile=/nonexistent"));
        FAIL() << "connected";
    } catch (const PgConnectionLost &e) {
        EXPECT_NE(std::string(e.what()).find("pgpass"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace torvel
