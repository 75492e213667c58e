// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace torvel {

// A new, empty, private file (mode 0600) in `folder`, its name `prefix` and six random
// characters, removed when the owner goes away. Throws std::system_error when it cannot be
// created.
class TempFile
{
public:
    explicit TempFile(const std::filesystem::path &folder, const std::string &prefix = "upload-");
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // Appends; false when the disk refuses (error() then says why).
    bool write(const char *data, std::size_t size);
    // Flushes and closes the descriptor; the file stays until destruction.
    bool close();
    // The errno of the last failed write() or close(); 0 when none failed.
    int error() const { return m_error; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    int m_error = 0;
};

} // namespace torvel
