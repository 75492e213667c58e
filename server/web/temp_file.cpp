// SPDX-License-Identifier: MIT
#include "temp_file.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace torvel {

TempFile::TempFile(const std::filesystem::path &folder, const std::string &prefix)
{
    // mkostemp replaces the trailing XXXXXX in place, so the pattern must end in them.
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkostemp writes into its argument, so it needs a writable, NUL-terminated copy rather than
    // the string's own buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // O_CLOEXEC keeps the descriptor out of any program started with exec.
    m_fd = mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "mkstemp " + pattern);
    m_path = name.data();
}

TempFile::~TempFile()
{
    // The descriptor is closed before the file is removed. The error_code form of remove keeps the
    // destructor from throwing, and a failed removal goes unreported.
    close();
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

bool TempFile::write(const char *data, std::size_t size)
{
    // The loop continues past partial writes. After close() it stops at once, returning false if
    // bytes remain and true for a zero size.
    while (size > 0 && m_fd >= 0) {
        const ssize_t done = ::write(m_fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return size == 0;
}

bool TempFile::close()
{
    if (m_fd < 0)
        return true;
    const bool ok = ::close(m_fd) == 0;
    if (!ok)
        m_error = errno;
    // The descriptor is dropped even when close fails, so a later close() or the destructor does
    // not close it again.
    m_fd = -1;
    return ok;
}

} // namespace torvel
