// SPDX-License-Identifier: MIT
#include "TTestSystem.h"
#include "UConstantes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// The override value, the base address expected back, and whether a refusal is written to the
// error stream.
struct OverrideCase
{
    const char *value;
    const char *expected;
    bool refused;
};

class ServiceUrlOverride : public testing::TestWithParam<OverrideCase>
{
};

TEST_P(ServiceUrlOverride, AppliesTheRule)
{
    const OverrideCase c = GetParam();
    std::ostringstream err;
    // The third argument, the built-in default, is what every refused or absent value falls back
    // to.
    EXPECT_EQ(ResolveServiceBaseUrl(c.value, "http://localhost:8642/", err), c.expected);
    // A refusal is detected only by text written to err.
    EXPECT_EQ(!err.str().empty(), c.refused) << err.str();
}

// Null and empty values fall back silently. An http address is kept and gets a final slash when it
// lacks one. https, ftp and even upper-case HTTP are refused and fall back, so the scheme must
// match exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceUrlOverride,
    testing::Values(OverrideCase {nullptr, "http://localhost:8642/", false},
                    OverrideCase {"", "http://localhost:8642/", false},
                    OverrideCase {"http://127.0.0.1:9000/", "http://127.0.0.1:9000/", false},
                    OverrideCase {"http://example.org/torvel", "http://example.org/torvel/", false},
                    OverrideCase {"https://example.org/", "http://localhost:8642/", true},
                    OverrideCase {"ftp://example.org/", "http://localhost:8642/", true},
                    OverrideCase {"HTTP://example.org/", "http://localhost:8642/", true}));

TEST(ServiceBaseUrl, EnvironmentOverridesTheBuiltInDefault)
{
    // The address is given without a final slash, and the result must have one added.
    SetEnvironmentEntry("TORVEL_SERVICE_URL", "http://127.0.0.1:1234");
    EXPECT_EQ(ServiceBaseUrl(), "http://127.0.0.1:1234/");
    // Clearing the entry restores the built-in default for the checks below and for later tests.
    SetEnvironmentEntry("TORVEL_SERVICE_URL", nullptr);
    const std::string builtIn = ServiceBaseUrl();
    EXPECT_EQ(builtIn.rfind("http://", 0), 0u);
    EXPECT_EQ(builtIn.back(), '/');
}

TEST(GetTempDir, IsTheExecutablesFolderPlusTmpAndExists)
{
    const std::filesystem::path exe = std::filesystem::u8path(RunningExecutable());
    const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string expected = exe.parent_path().u8string() + separator + "tmp" + separator;
    // The folder is removed first, so the first call must create it.
    std::filesystem::remove_all(std::filesystem::u8path(expected));
    EXPECT_EQ(GetTempDir(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(expected)));
    // A second call with the folder already present returns the same path.
    EXPECT_EQ(GetTempDir(), expected); // an existing folder is fine
}

} // namespace
