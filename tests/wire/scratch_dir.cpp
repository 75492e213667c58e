// SPDX-License-Identifier: MIT
#include "scratch_dir.h"

#include <cstdio>
#include <random>
#include <string>

namespace torvel::test {
namespace {

// 16 hexadecimal digits that no other folder of this run or another takes.
std::string uniqueName()
{
    thread_local std::mt19937_64 random {std::random_device {}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return text;
}

} // namespace

ScratchDir::ScratchDir()
{
    m_path = std::filesystem::temp_directory_path() / ("torvel-web-test-" + uniqueName());
    std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace torvel::test
