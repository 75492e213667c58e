// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

// Paths are UTF-8 text inside the program on every system. std::filesystem takes a
// std::string in the system's narrow code page (on Windows the ANSI one), so every path
// crosses into and out of it through these two.
inline std::filesystem::path PathFromUtf8(const std::string &utf8)
{
    return std::filesystem::u8path(utf8);
}

inline std::string Utf8FromPath(const std::filesystem::path &path)
{
    return path.u8string();
}
