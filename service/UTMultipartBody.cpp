// SPDX-License-Identifier: MIT
#include "UTMultipartBody.h"

#include "UFiles.h"
#include "ULocalTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace {

// Builds the boundary as eight hyphens, then month, day, year modulo 100, hour, minute and second
// as two digits each, then milliseconds as three digits. That is 23 characters, well inside the
// 64-byte buffer.
std::string clockBoundary()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The milliseconds come from the same clock reading as the seconds, so the two parts agree;
    // the remainder by 1000 keeps them in 0..999.
    const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm local = LocalTime(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "--------%02d%02d%02d%02d%02d%02d%03lld", local.tm_mon + 1,
                  local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec,
                  ms);
    return text;
}

} // namespace

TMultipartBody::TMultipartBody() : TMultipartBody(clockBoundary()) { }

TMultipartBody::TMultipartBody(std::string boundary) : FBoundary(std::move(boundary)) { }

std::string TMultipartBody::EscapeFileName(const std::string &path)
{
    std::string out;
    out.reserve(path.size());
    // Only the three listed bytes change, so a"b becomes a%22b; every other byte is copied as it
    // stands.
    for (char c : path) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

void TMultipartBody::AddFile(const std::string &fieldName, const std::string &path,
                             const std::string &contentType)
{
    // A second call throws before opening anything, so the body's file and sizes stay as the first
    // call left them.
    if (FFile.IsOpen())
        throw std::logic_error("the body already holds a file field");
    std::string why;
    TFileDescriptor file = OpenForReading(path, why);
    if (!file.IsOpen())
        throw TTrackFileError("cannot open track file \"" + path + "\": " + why);
    // Kind starts as Missing, so when KindAndSize itself fails, its own reason in why is kept;
    // only Folder and Other replace it.
    TFileKind kind = TFileKind::Missing;
    std::uint64_t size = 0;
    if (!KindAndSize(file, kind, size, why) || kind != TFileKind::Regular) {
        if (kind == TFileKind::Folder)
            why = "it is a folder";
        else if (kind == TFileKind::Other)
            why = "not a regular file";
        throw TTrackFileError("cannot read track file \"" + path + "\": " + why);
    }
    // Others may read the file but writers are kept out while it is sent; a lock already
    // held by someone else does not stop the upload.
    LockForSharedReading(file);
    FFile = std::move(file);
    FPath = path;
    // The size is fixed here; Read checks the file against it, and Size relies on it.
    FFileSize = size;
    // The header and trailer are built once, so Size and every Read see the same bytes.
    FHeader = "--" + FBoundary + "\r\nContent-Disposition: form-data; name=\"" + fieldName
        + "\"; filename=\"" + EscapeFileName(path) + "\"\r\nContent-Type: " + contentType
        + "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    FTrailer = "\r\n--" + FBoundary + "--\r\n";
}

std::uint64_t TMultipartBody::Size() const
{
    return FHeader.size() + FFileSize + FTrailer.size();
}

std::size_t TMultipartBody::Read(std::uint64_t offset, char *buffer, std::size_t capacity) const
{
    // One call serves one region only. For example, with a 150-byte header, offset 100 and
    // capacity 4096, it returns 50 and stops at the header's end, so callers repeat until 0.
    capacity = std::min(capacity, kPieceSize);
    if (offset < FHeader.size()) {
        const std::size_t n = std::min<std::size_t>(capacity, FHeader.size() - offset);
        std::memcpy(buffer, FHeader.data() + offset, n);
        return n;
    }
    offset -= FHeader.size();
    if (offset < FFileSize) {
        const std::size_t want
            = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, FFileSize - offset));
        std::size_t done = 0;
        // ReadAt may return fewer bytes than asked, so it is called again. A 0 before want is
        // reached means the file ended before its recorded size.
        while (done < want) {
            std::string why;
            const std::int64_t n = ReadAt(FFile, offset + done, buffer + done, want - done, why);
            if (n <= 0)
                throw TTrackFileError(
                    "track file \"" + FPath + "\" "
                    + (n < 0 ? "read failed: " + why : std::string("shrank while being sent")));
            done += static_cast<std::size_t>(n);
        }
        return want;
    }
    offset -= FFileSize;
    if (offset < FTrailer.size()) {
        const std::size_t n = std::min<std::size_t>(capacity, FTrailer.size() - offset);
        std::memcpy(buffer, FTrailer.data() + offset, n);
        return n;
    }
    return 0;
}
