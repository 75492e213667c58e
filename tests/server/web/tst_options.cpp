// SPDX-License-Identifier: MIT
#include "options.h"
#include "tiles_option.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace torvel {
namespace {

// One row of a command-line table: the arguments passed to parseOptions, whether they must parse,
// and the values expected when they do. Host, port, folder and upload size are read only when
// valid is true.
struct OptionsCase
{
    const char *label;
    std::vector<std::string> args;
    bool valid;
    std::string host;
    int port;
    std::string dataDir; // "" = the default
    std::size_t maxUploadMiB;
};

// Empty fixture, needed so that TEST_P and INSTANTIATE_TEST_SUITE_P can bind OptionsCase as the
// parameter type.
class Options : public testing::TestWithParam<OptionsCase>
{
};

TEST_P(Options, ParsesTheCommandLine)
{
    const OptionsCase &c = GetParam();
    const OptionsResult r = parseOptions(c.args);
    // ASSERT rather than EXPECT, so that a wrong outcome stops the test before r.options is
    // dereferenced below; the parser's error text is printed to explain the mismatch.
    ASSERT_EQ(r.options.has_value(), c.valid) << r.error;
    // A rejected command line only has to come with some message; its wording is not checked here.
    if (!c.valid) {
        EXPECT_FALSE(r.error.empty());
        return;
    }
    EXPECT_EQ(r.options->host, c.host);
    EXPECT_EQ(r.options->port, c.port);
    // The default folder depends on the environment (see DefaultDataFolderFollowsXdg), so an empty
    // expectation is compared against defaultDataDir() rather than a literal path.
    EXPECT_EQ(r.options->dataDir,
              c.dataDir.empty() ? defaultDataDir() : std::filesystem::path(c.dataDir));
    EXPECT_EQ(r.options->maxUploadMiB, c.maxUploadMiB);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Options,
    testing::Values(
        OptionsCase {"defaults", {}, true, "127.0.0.1", 8642, "", 64},
        OptionsCase {"all_given",
                     {"--listen", "0.0.0.0:9000", "--data", "/srv/t", "--max-upload", "5"},
                     true,
                     "0.0.0.0",
                     9000,
                     "/srv/t",
                     5},
        OptionsCase {
            "equals_form", {"--listen=127.0.0.1:0", "--max-upload=1"}, true, "127.0.0.1", 0, "", 1},
        OptionsCase {"ipv6", {"--listen", "[::1]:8080"}, true, "::1", 8080, "", 64},
        OptionsCase {"port_missing", {"--listen", "127.0.0.1"}, false, "", 0, "", 0},
        OptionsCase {"port_too_big", {"--listen", "127.0.0.1:70000"}, false, "", 0, "", 0},
        OptionsCase {"value_missing", {"--data"}, false, "", 0, "", 0},
        OptionsCase {"zero_upload", {"--max-upload", "0"}, false, "", 0, "", 0},
        OptionsCase {"upload_not_a_number", {"--max-upload", "10MB"}, false, "", 0, "", 0},
        OptionsCase {"unknown", {"--verbose"}, false, "", 0, "", 0}),
    [](const auto &info) { return std::string(info.param.label); });

// One --db value and the store it should select. Engine and target are not read in rows where
// valid is false.
struct StoreCase
{
    const char *label;
    std::string value;
    bool valid;
    StoreLocation::Engine engine;
    std::string target;
};

class StoreOption : public testing::TestWithParam<StoreCase>
{
};

TEST_P(StoreOption, ChoosesTheStore)
{
    const StoreCase &c = GetParam();
    const OptionsResult r = parseOptions({"--db", c.value});
    ASSERT_EQ(r.options.has_value(), c.valid) << r.error;
    if (!c.valid) {
        // The mysql row puts the password "secreto" in its URI, so the error must not echo the
        // rejected value verbatim.
        EXPECT_EQ(r.error.find("secreto"), std::string::npos) << "a URI may hold a password";
        return;
    }
    // db is an optional that is filled only when --db was given.
    ASSERT_TRUE(r.options->db);
    EXPECT_EQ(r.options->db->engine, c.engine);
    EXPECT_EQ(r.options->db->target, c.target);
}

using Engine = StoreLocation::Engine;
INSTANTIATE_TEST_SUITE_P(
    Values, StoreOption,
    testing::Values(StoreCase {"sqlite_file", "sqlite:/srv/a.sqlite3", true, Engine::Sqlite,
                               "/srv/a.sqlite3"},
                    StoreCase {"sqlite_relative", "sqlite:a.db", true, Engine::Sqlite, "a.db"},
                    StoreCase {"postgresql", "postgresql://torvel@db:5432/torvel", true,
                               Engine::Postgresql, "postgresql://torvel@db:5432/torvel"},
                    StoreCase {"postgres_short", "postgres://t@h/d", true, Engine::Postgresql,
                               "postgres://t@h/d"},
                    StoreCase {"sqlite_without_path", "sqlite:", false, Engine::Sqlite, ""},
                    StoreCase {"bare_path", "/srv/a.sqlite3", false, Engine::Sqlite, ""},
                    StoreCase {"mysql", "mysql://u:secreto@h/d", false, Engine::Sqlite, ""},
                    StoreCase {"empty", "", false, Engine::Sqlite, ""}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(Options, StoreDefaultsToSqliteInTheDataFolder)
{
    const OptionsResult r = parseOptions({"--data", "/srv/t"});
    ASSERT_TRUE(r.options);
    // Without --db the option stays empty, and the store is derived from the data folder
    // afterwards: "/srv/t" gives "/srv/t/analyses.sqlite3".
    EXPECT_FALSE(r.options->db);
    const StoreLocation location = defaultStoreLocation(r.options->dataDir);
    EXPECT_EQ(location.engine, Engine::Sqlite);
    EXPECT_EQ(location.target, "/srv/t/analyses.sqlite3");
}

// The drain time: 10 s by default, whole seconds from 0 to 3600.
TEST(Options, DrainIsBounded)
{
    EXPECT_EQ(parseOptions({}).options->drain, std::chrono::seconds(10));
    EXPECT_EQ(parseOptions({"--drain", "0"}).options->drain, std::chrono::seconds(0));
    EXPECT_EQ(parseOptions({"--drain=3600"}).options->drain, std::chrono::seconds(3600));
    // The rejected values are one past the bound, a negative, a fraction, an empty string, and a
    // number with a unit.
    for (const char *bad : {"3601", "-1", "1.5", "", "10s"})
        EXPECT_FALSE(parseOptions({"--drain", bad}).options) << bad;
}

struct TerrainCase
{
    const char *label;
    std::vector<std::string> args;
    bool valid;
    // nullopt means --dem was not given, so no terrain folder is expected.
    std::optional<std::string> dir;
    TerrainUse use;
    std::size_t cacheTiles;
};

class TerrainOptions : public testing::TestWithParam<TerrainCase>
{
};

// No model unless --dem names a folder; the cache holds 1 to 4096 tiles.
TEST_P(TerrainOptions, ChooseTheModelItsUseAndItsCache)
{
    const TerrainCase &c = GetParam();
    const OptionsResult r = parseOptions(c.args);
    ASSERT_EQ(r.options.has_value(), c.valid) << r.error;
    if (!c.valid) {
        // The rejected value is the last argument in each invalid row, and the error has to quote
        // it.
        EXPECT_NE(r.error.find(c.args.back()), std::string::npos) << r.error;
        return;
    }
    EXPECT_EQ(r.options->demDir,
              c.dir ? std::optional<std::filesystem::path>(*c.dir) : std::nullopt);
    EXPECT_EQ(r.options->demUse, c.use);
    EXPECT_EQ(r.options->demCacheTiles, c.cacheTiles);
}

// Defaults are no folder, use Missing and a 64-tile cache. --dem also takes the = form. A cache of
// 4097 or 0 is refused, as are an unknown use and an empty folder.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, TerrainOptions,
    testing::Values(
        TerrainCase {"none", {}, true, std::nullopt, TerrainUse::Missing, 64},
        TerrainCase {"folder", {"--dem", "/srv/srtm"}, true, "/srv/srtm", TerrainUse::Missing, 64},
        TerrainCase {"all",
                     {"--dem=/srv/srtm", "--dem-use", "always", "--dem-cache", "4096"},
                     true,
                     "/srv/srtm",
                     TerrainUse::Always,
                     4096},
        TerrainCase {
            "cache_of_one", {"--dem-cache", "1"}, true, std::nullopt, TerrainUse::Missing, 1},
        TerrainCase {"cache_past_bound",
                     {"--dem-cache", "4097"},
                     false,
                     std::nullopt,
                     TerrainUse::Missing,
                     0},
        TerrainCase {
            "cache_zero", {"--dem-cache", "0"}, false, std::nullopt, TerrainUse::Missing, 0},
        TerrainCase {
            "unknown_use", {"--dem-use", "sometimes"}, false, std::nullopt, TerrainUse::Missing, 0},
        TerrainCase {"empty_folder", {"--dem", ""}, false, std::nullopt, TerrainUse::Missing, 0}),
    [](const auto &info) { return std::string(info.param.label); });

struct NumberCase
{
    const char *name;
    // A pointer to a size_t member of ServerOptions, so that one test body can read whichever
    // field the row names.
    std::size_t ServerOptions::*field;
    std::size_t fallback; // when not given
    std::size_t least;
    std::size_t most;
};

class NumberOptions : public testing::TestWithParam<NumberCase>
{
};

// Each whole-number option at its bounds and one past them.
TEST_P(NumberOptions, AreBounded)
{
    const NumberCase &c = GetParam();
    // The value a field takes when its flag is absent. value() makes a failed parse of the empty
    // command line fail the test rather than dereference nothing.
    EXPECT_EQ(parseOptions({}).options.value().*(c.field), c.fallback);
    // Both ends of the range are accepted and stored unchanged.
    for (const std::size_t n : {c.least, c.most}) {
        const OptionsResult r = parseOptions({c.name, std::to_string(n)});
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ((*r.options).*(c.field), n);
    }
    // One past the top, a negative, and an empty value are refused, and the error names the flag.
    // For example, "--workers 1025" fails and its error mentions --workers.
    for (const std::string &bad :
         {std::to_string(c.most + 1), std::string("-1"), std::string("")}) {
        const OptionsResult r = parseOptions({c.name, bad});
        EXPECT_FALSE(r.options) << c.name << " " << bad;
        EXPECT_NE(r.error.find(c.name), std::string::npos) << r.error;
    }
    // The bound is unsigned, so least - 1 for a zero bound would wrap to the largest size_t; the
    // step below is tested only when it exists.
    if (c.least > 0) {
        EXPECT_FALSE(parseOptions({c.name, std::to_string(c.least - 1)}).options);
    }
}

// The --upload-space upper bound is 1u << 20, that is 1048576 MiB.
INSTANTIATE_TEST_SUITE_P(
    Engine, NumberOptions,
    testing::Values(
        NumberCase {"--workers", &ServerOptions::workers, 0, 0, 1024},
        NumberCase {"--connection-threads", &ServerOptions::connectionThreads, 0, 0, 64},
        NumberCase {"--max-connections", &ServerOptions::maxConnections, 0, 0, 10'000'000},
        NumberCase {"--max-uploads", &ServerOptions::maxUploads, 1024, 1, 1'000'000},
        NumberCase {"--uploads-per-client", &ServerOptions::uploadsPerClient, 4, 0, 1'000'000},
        NumberCase {"--upload-space", &ServerOptions::uploadSpaceMiB, 512, 1, 1u << 20},
        NumberCase {"--session-days", &ServerOptions::sessionDays, 30, 1, 36'500},
        NumberCase {"--keep-days", &ServerOptions::keepDays, 0, 0, 36'500}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so "--max-uploads" becomes
        // "max_uploads".
        std::string name = std::string(info.param.name).substr(2);
        for (char &c : name)
            c = c == '-' ? '_' : c;
        return name;
    });

TEST(Options, TrustedProxiesAreAListOfAddresses)
{
    using List = std::vector<std::string>;
    // Defaults are the IPv4 and IPv6 loopback addresses. A comma-separated list replaces them, and
    // "none" empties the list. An empty value, a trailing comma, a host name, or any other
    // separator is refused.
    EXPECT_EQ(parseOptions({}).options->trustedProxies, (List {"127.0.0.1", "::1"}));
    EXPECT_EQ(parseOptions({"--trusted-proxy", "10.0.0.5,::1"}).options->trustedProxies,
              (List {"10.0.0.5", "::1"}));
    EXPECT_EQ(parseOptions({"--trusted-proxy=none"}).options->trustedProxies, List {});
    for (const char *bad : {"", "10.0.0.5,", "nginx.local", "10.0.0.5;rm"})
        EXPECT_FALSE(parseOptions({"--trusted-proxy", bad}).options) << bad;
}

TEST(Options, DefaultDataFolderFollowsXdg)
{
    const char *saved = std::getenv("XDG_DATA_HOME");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    const std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    // With XDG_DATA_HOME set, the folder is torvel-server inside it; without it, the folder is
    // .local/share/torvel-server under HOME.
    EXPECT_EQ(defaultDataDir(), std::filesystem::path("/tmp/xdg-test/torvel-server"));
    unsetenv("XDG_DATA_HOME");
    // HOME is set to itself, or to /root if it was unset, so that the expected path below can be
    // built from it.
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(defaultDataDir(),
              std::filesystem::path(getenv("HOME")) / ".local/share/torvel-server");
    // Restores a previous value. If XDG_DATA_HOME was unset beforehand, the unsetenv above already
    // left it that way.
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
}

} // namespace
} // namespace torvel

namespace torvel {
namespace {

struct TilesCase
{
    const char *label;
    std::vector<std::string> args;
    bool valid;
};

class TilesOption : public testing::TestWithParam<TilesCase>
{
};

// A template and an attribution of exactly the limit's length, and one byte more.
std::string templateOf(std::size_t bytes)
{
    const std::string tail = "/{z}/{x}/{y}.png";
    const std::string head = "https://t.example.org/";
    // Fills the middle so the whole string is exactly bytes long. The head is 22 bytes and the
    // tail 16, so templateOf(100) holds 62 'a's. bytes must be at least 38, or the size_t
    // subtraction wraps.
    return head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
}

TEST_P(TilesOption, TakesAnXyzTileServerForTheMap)
{
    const TilesCase &c = GetParam();
    const OptionsResult r = parseOptions(c.args);
    ASSERT_EQ(r.options.has_value(), c.valid) << r.error;
    if (!c.valid) {
        // rfind at position 0 tests for a prefix. Errors about --tiles-attribution pass too, since
        // that flag begins with "--tiles".
        EXPECT_EQ(r.error.rfind("--tiles", 0), 0u) << r.error;
        return;
    }
    // In every valid row "--tiles" comes first, so element 1 is the template.
    EXPECT_EQ(r.options->tiles.urlTemplate, c.args.at(1));
}

// {s} subdomains and a non-ASCII UTF-8 attribution are accepted, and lengths are accepted up to
// the limits. Refused are a template one byte longer, a missing {y}, a non-http scheme, a quote or
// a space, an attribution with a line break or an invalid byte, and an attribution given without
// --tiles.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, TilesOption,
    testing::Values(
        TilesCase {"plain", {"--tiles", "http://127.0.0.1:9/{z}/{x}/{y}.png"}, true},
        TilesCase {"attributed",
                   {"--tiles", "https://{s}.t.example.org/{z}/{x}/{y}.png", "--tiles-attribution",
                    "© Mapas de Ñandú"},
                   true},
        TilesCase {"at_the_limit", {"--tiles", templateOf(kMaxTilesTemplateBytes)}, true},
        TilesCase {
            "one_past_the_limit", {"--tiles", templateOf(kMaxTilesTemplateBytes + 1)}, false},
        TilesCase {"attribution_at_the_limit",
                   {"--tiles", "http://h/{z}/{x}/{y}", "--tiles-attribution",
                    std::string(kMaxTilesAttributionBytes, 'a')},
                   true},
        TilesCase {"attribution_one_past",
                   {"--tiles", "http://h/{z}/{x}/{y}", "--tiles-attribution",
                    std::string(kMaxTilesAttributionBytes + 1, 'a')},
                   false},
        TilesCase {"no_y", {"--tiles", "http://h/{z}/{x}.png"}, false},
        TilesCase {"not_http", {"--tiles", "file:///srv/{z}/{x}/{y}.png"}, false},
        TilesCase {"quote", {"--tiles", "http://h/{z}/{x}/{y}.png\"onload=\""}, false},
        TilesCase {"blank", {"--tiles", "http://h/{z}/{x}/{y} .png"}, false},
        TilesCase {"attribution_line_break",
                   {"--tiles", "http://h/{z}/{x}/{y}", "--tiles-attribution", "a\nb"},
                   false},
        TilesCase {"attribution_not_utf8",
                   {"--tiles", "http://h/{z}/{x}/{y}", "--tiles-attribution", "\xff"},
                   false},
        TilesCase {"attribution_alone", {"--tiles-attribution", "x"}, false}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace torvel
