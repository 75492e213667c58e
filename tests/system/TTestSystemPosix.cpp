// SPDX-License-Identifier: MIT
#include "TTestSystem.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void SetEnvironmentEntry(const std::string &name, const char *value)
{
    // The third argument of setenv, 1, replaces a value the name already has, and a null value
    // removes the name instead.
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

std::string RunningExecutable()
{
    std::error_code ec;
    // On Linux, /proc/self/exe is a symbolic link to the running binary. If it cannot be read, ec
    // holds the error and the empty path gives "".
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

TPipeEnds MakePipe()
{
    int fds[2];
    // On failure the default TPipeEnds is returned, with both ends -1.
    if (::pipe(fds) != 0)
        return {};
    return {fds[0], fds[1]};
}

bool IsOpenInTheProcess(int fd)
{
    // F_GETFD fails with EBADF only for a descriptor that is not open, so any other failure still
    // counts as open.
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void CloseDescriptor(int fd)
{
    ::close(fd);
}

bool WritersKeptOut(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // When the open fails, fd is -1 and flock fails, so an unreadable path counts as kept out.
    // Closing fd also releases a lock that was taken.
    const bool kept = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return kept;
}

bool MakeFifo(const std::string &path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool FileSystemTakesName(const std::string &name)
{
    // The length 2 keeps the NUL in the set, since a plain "/\0" literal would end at the NUL and
    // leave only '/'.
    return name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool RunsUnderWine()
{
    return false;
}
