// SPDX-License-Identifier: MIT
#pragma once

#include "UFileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// The track file cannot be opened, is no regular file, or cannot be read while it is sent.
class TTrackFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A multipart/form-data body with one file field, produced piece by piece from disk and
// never held whole in memory. The file is opened (read-only, under a shared lock that keeps
// writers out: UFiles.h) when the field is added and stays open until the body is released.
class TMultipartBody
{
public:
    // The largest piece Read produces.
    static constexpr std::size_t kPieceSize = 32768;

    // Fixes the boundary from the local clock: eight hyphens and MMDDYYhhmmss + ms.
    TMultipartBody();
    // For tests: a given boundary instead of the clock's.
    explicit TMultipartBody(std::string boundary);
    TMultipartBody(const TMultipartBody &) = delete;
    TMultipartBody &operator=(const TMultipartBody &) = delete;

    // Opens path and takes its size; throws TTrackFileError naming the file when it cannot
    // be opened or is no regular file (a folder, a FIFO, a device). One field only.
    void AddFile(const std::string &fieldName, const std::string &path,
                 const std::string &contentType);

    const std::string &Boundary() const { return FBoundary; }
    std::string ContentType() const { return "multipart/form-data; boundary=" + FBoundary; }
    // Exactly the number of bytes Read produces from offset 0 to the end.
    std::uint64_t Size() const;

    // Copies up to min(capacity, kPieceSize) bytes from offset into buffer; returns the
    // count (0 at or past the end). The same offset always gives the same bytes; throws
    // TTrackFileError when the file cannot be read or has shrunk since it was added.
    std::size_t Read(std::uint64_t offset, char *buffer, std::size_t capacity) const;

    // How a file name goes into the part header: '"', CR and LF as %22, %0D, %0A, so a
    // name cannot end its quoted value or start header lines of its own.
    static std::string EscapeFileName(const std::string &path);

private:
    std::string FBoundary;
    std::string FHeader;
    std::string FTrailer;
    std::string FPath;
    TFileDescriptor FFile; // closing it also releases the shared lock
    std::uint64_t FFileSize = 0;
};
