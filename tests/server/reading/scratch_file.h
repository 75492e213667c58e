// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace torvel::test {

// A file in the test's temporary folder, removed at the end of its scope.
class ScratchFile
{
public:
    explicit ScratchFile(const std::string &content, const std::string &suffix = ".dat")
        : m_path(testing::TempDir() + "torvel_reading_" + std::to_string(::getpid()) + "_"
                 + std::to_string(s_counter++) + suffix)
    {
        std::ofstream(m_path, std::ios::binary) << content;
    }
    ~ScratchFile() { std::remove(m_path.c_str()); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    const std::string &path() const { return m_path; }

private:
    static inline int s_counter = 0;
    std::string m_path;
};

} // namespace torvel::test
