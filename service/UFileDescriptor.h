// SPDX-License-Identifier: MIT
#pragma once

#include <utility>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

// The one owner of a file descriptor (POSIX's, or on Windows the C runtime's, which stands
// for a HANDLE): closes it when it goes away or takes another. Move-only, so that exactly
// one owner closes each descriptor. -1 stands for none. Opening files is UFiles.h's.
class TFileDescriptor
{
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : FFd(fd) { }
    ~TFileDescriptor() { Reset(); }
    TFileDescriptor(TFileDescriptor &&other) noexcept : FFd(other.Release()) { }
    TFileDescriptor &operator=(TFileDescriptor &&other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;

    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }

    // Closes the descriptor held, if any and other than fd, and holds fd from now on.
    void Reset(int fd = -1) noexcept
    {
        if (FFd >= 0 && FFd != fd)
#if defined(_WIN32)
            ::_close(FFd);
#else
            ::close(FFd);
#endif
        FFd = fd;
    }
    // Gives the descriptor up unclosed: the caller owns it from now on.
    int Release() noexcept
    {
        return std::exchange(FFd, -1);
    }

private:
    int FFd = -1;
};
