// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

// A file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes bytes to path, created or overwritten.
inline void WriteWholeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder under the system's temporary folder, removed with everything in it. Its
// path is UTF-8.
class TTempDir
{
public:
    TTempDir()
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
            const std::filesystem::path folder
                = std::filesystem::temp_directory_path() / ("torvel-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(folder, ec))
                FPath = folder.u8string();
        }
        if (FPath.empty())
            throw std::runtime_error("no fresh temporary folder");
    }
    ~TTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(FPath), ec);
    }
    TTempDir(const TTempDir &) = delete;
    TTempDir &operator=(const TTempDir &) = delete;

    const std::string &Path() const { return FPath; }

    // Writes bytes to the file name (UTF-8) inside the folder and returns its full path.
    std::string Write(const std::string &name, const std::string &bytes) const
    {
        std::string path = FPath + "/" + name;
        WriteWholeFile(std::filesystem::u8path(path), bytes);
        return path;
    }

private:
    std::string FPath;
};
