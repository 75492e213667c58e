// SPDX-License-Identifier: MIT
#pragma once

// A gzip file decoded (zlib) as it is read, so that a reader streams it like any other file
// and a small file built to decode to gigabytes is never decoded past a limit.

#include "track.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string_view>
#include <vector>

struct z_stream_s; // zlib's stream

namespace torvel {

// True when head begins with gzip's magic bytes 1F 8B.
bool isGzip(std::string_view head);

class GzipStreamBuf final : public std::streambuf
{
public:
    // A backward seek past the last 64 KiB decoded decodes the file again from its start:
    // past this many (a large KMZ costs three or four; the XML fallbacks two), seeking fails,
    // so that a reader that seeks back and forth cannot make the file cost more than so many
    // decodes.
    static constexpr int kMaxRewinds = 8;

    // Decodes source (positioned at the gzip's first byte, which is its position 0) to at
    // most maxDecodedBytes; a gzip of several members (concatenated files) decodes to their
    // concatenation.
    GzipStreamBuf(std::istream &source, std::uintmax_t maxDecodedBytes);
    ~GzipStreamBuf() override;
    GzipStreamBuf(const GzipStreamBuf &) = delete;
    GzipStreamBuf &operator=(const GzipStreamBuf &) = delete;

    // Why the decoded bytes ended before the gzip's end: TooLarge past the limit, Damaged for
    // bytes that are not gzip or end too soon, Io when source could not be read. Empty when
    // they did not (yet).
    const std::optional<ReadError> &failure() const { return m_failure; }

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    bool restart();
    bool inflateMore();
    bool moreInput();
    std::uintmax_t position() const;
    void fail(ReadError error);

    std::istream &m_source;
    std::streampos m_start;
    std::uintmax_t m_maxDecodedBytes;
    std::unique_ptr<z_stream_s> m_stream;
    bool m_initialised = false;
    std::vector<char> m_in;
    std::vector<char> m_out;
    std::uintmax_t m_decoded = 0; // bytes decoded so far, the last of them in m_out
    bool m_ended = false;
    int m_rewinds = 0;
    std::optional<ReadError> m_failure;
};

} // namespace torvel
