// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

namespace torvel::test {

// A folder under the system's temporary folder, removed with its contents at the end.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace torvel::test
