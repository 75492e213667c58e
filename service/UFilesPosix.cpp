// SPDX-License-Identifier: MIT
#include "UFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared by KindOfFile and KindAndSize: a directory is Folder, a regular file Regular, and
// anything else, such as a FIFO, socket or device, Other.
TFileKind kindOf(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return TFileKind::Folder;
    return S_ISREG(st.st_mode) ? TFileKind::Regular : TFileKind::Other;
}

// Takes errno's text, so it must run before any other call can change errno; returning false lets
// a caller end with "ok || failed(why)" in one expression.
bool failed(std::string &why)
{
    why = std::strerror(errno);
    return false;
}

} // namespace

TFileKind KindOfFile(const std::string &path)
{
    struct stat st
    {
    };
    // stat follows symbolic links; any failure, a missing file or a denied search alike, gives
    // Missing.
    return ::stat(path.c_str(), &st) == 0 ? kindOf(st) : TFileKind::Missing;
}

TFileDescriptor OpenForReading(const std::string &path, std::string &why)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
        failed(why);
    return file;
}

bool KindAndSize(const TFileDescriptor &file, TFileKind &kind, std::uint64_t &size,
                 std::string &why)
{
    struct stat st
    {
    };
    if (::fstat(file.Get(), &st) != 0)
        return failed(why);
    kind = kindOf(st);
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool LockForSharedReading(const TFileDescriptor &file)
{
    return ::flock(file.Get(), LOCK_SH | LOCK_NB) == 0;
}

std::int64_t ReadAt(const TFileDescriptor &file, std::uint64_t offset, char *buffer,
                    std::size_t size, std::string &why)
{
    for (;;) {
        // pread reads at the given offset without moving the file position; a read interrupted by
        // a signal is retried.
        const ssize_t n = ::pread(file.Get(), buffer, size, static_cast<off_t>(offset));
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            failed(why);
            return -1;
        }
    }
}

TFileDescriptor CreateNewFile(const std::string &path, bool &exists, std::string &why)
{
    // Mode 0666, so that the umask gives ordinary permissions.
    TFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    // EEXIST tells TTempFile that the name is taken and another suffix may be tried.
    exists = !file.IsOpen() && errno == EEXIST;
    if (!file.IsOpen())
        failed(why);
    return file;
}

bool WriteAll(const TFileDescriptor &file, const char *data, std::size_t size, std::string &why)
{
    while (size > 0) {
        const ssize_t n = ::write(file.Get(), data, size);
        // write may take fewer bytes than asked; the loop goes on from where it stopped and
        // retries on EINTR.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(why);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FlushToDisk(const TFileDescriptor &file, std::string &why)
{
    return ::fsync(file.Get()) == 0 || failed(why);
}

bool CloseFile(TFileDescriptor &file, std::string &why)
{
    // Released first, so the holder is empty whatever close returns and its destructor never
    // closes the same number again.
    return ::close(file.Release()) == 0 || failed(why);
}

bool RenameOver(const std::string &from, const std::string &to, std::string &why)
{
    return ::rename(from.c_str(), to.c_str()) == 0 || failed(why);
}

void RemoveFile(const std::string &path)
{
    ::unlink(path.c_str());
}
