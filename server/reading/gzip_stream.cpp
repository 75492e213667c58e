// SPDX-License-Identifier: MIT
#include "gzip_stream.h"

#include "read_errors.h"

#include <zlib.h>

#include <algorithm>

namespace torvel {

namespace {

// 64 KiB, the size of both the compressed input buffer and the decoded output buffer.
constexpr std::size_t kChunkBytes = std::size_t(64) << 10;
constexpr int kGzipOnly = 16 + MAX_WBITS; // zlib's window bits for a gzip header and trailer

} // namespace

bool isGzip(std::string_view head)
{
    // Checks the gzip magic bytes 1F 8B; fewer than two bytes is not gzip.
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1F
        && static_cast<unsigned char>(head[1]) == 0x8B;
}

// Records the source's current position so restart can seek back to it. If the decoder cannot be
// set up, the failure is kept and restart refuses.
GzipStreamBuf::GzipStreamBuf(std::istream &source, std::uintmax_t maxDecodedBytes)
    : m_source(source),
      m_start(source.tellg()),
      m_maxDecodedBytes(maxDecodedBytes),
      m_stream(std::make_unique<z_stream_s>()),
      m_in(kChunkBytes),
      m_out(kChunkBytes)
{
    *m_stream = z_stream_s();
    m_initialised = inflateInit2(m_stream.get(), kGzipOnly) == Z_OK;
    if (!m_initialised)
        fail(ioError("sin memoria para descomprimir el gzip"));
}

GzipStreamBuf::~GzipStreamBuf()
{
    if (m_initialised)
        inflateEnd(m_stream.get());
}

void GzipStreamBuf::fail(ReadError error)
{
    if (!m_failure)
        m_failure = std::move(error);
}

std::uintmax_t GzipStreamBuf::position() const
{
    // m_decoded counts every byte produced so far. Subtracting the unread bytes of the get area
    // gives the reading position: with 131072 decoded and 1000 unread, it is 130072.
    return m_decoded - std::uintmax_t(egptr() - gptr());
}

bool GzipStreamBuf::moreInput()
{
    if (m_stream->avail_in > 0)
        return true;
    // A short last read leaves eof set but not bad, and gcount still tells how many bytes arrived;
    // zero bytes means no more input.
    m_source.read(m_in.data(), std::streamsize(m_in.size()));
    if (m_source.bad()) {
        fail(ioError("error de lectura"));
        return false;
    }
    m_stream->next_in = reinterpret_cast<Bytef *>(m_in.data());
    m_stream->avail_in = uInt(m_source.gcount());
    return m_stream->avail_in > 0;
}

// Decodes the next bytes into m_out; false at the end of the data or on a failure.
bool GzipStreamBuf::inflateMore()
{
    while (!m_failure && !m_ended) {
        // Running out of input before the stream's end means the file is cut short.
        if (!moreInput()) {
            if (!m_failure)
                fail(damagedFileError("el gzip se corta antes de su final"));
            return false;
        }
        m_stream->next_out = reinterpret_cast<Bytef *>(m_out.data());
        m_stream->avail_out = uInt(m_out.size());
        // Z_BUF_ERROR only means no progress was possible in this call; the loop feeds more input.
        const int rc = inflate(m_stream.get(), Z_NO_FLUSH);
        const std::size_t produced = m_out.size() - m_stream->avail_out;
        if (rc == Z_STREAM_END) {
            // Another member may follow: its bytes are decoded as this one's sequel.
            if (moreInput())
                inflateReset(m_stream.get());
            else if (!m_failure)
                m_ended = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            fail(damagedFileError("sus datos comprimidos con gzip no se pueden descomprimir"));
            return false;
        }
        // A call that produces nothing, such as one that only consumed a header, loops again
        // instead of reporting the end.
        if (produced > 0) {
            // Compares with the remaining allowance, so m_decoded plus produced is never computed
            // and cannot overflow. With 10 bytes left, a 64 KiB chunk fails.
            if (produced > m_maxDecodedBytes - m_decoded) {
                fail(tooLargeDecodedError(m_maxDecodedBytes));
                return false;
            }
            m_decoded += produced;
            setg(m_out.data(), m_out.data(), m_out.data() + produced);
            return true;
        }
    }
    return false;
}

GzipStreamBuf::int_type GzipStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!inflateMore())
        return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

bool GzipStreamBuf::restart()
{
    // Each rewind decodes again from the start, so their number is capped at kMaxRewinds.
    if (!m_initialised || ++m_rewinds > kMaxRewinds)
        return false;
    // The eof flag from the last read is cleared first, since seekg fails on a stream that is not
    // good.
    m_source.clear();
    m_source.seekg(m_start);
    if (!m_source)
        return false;
    inflateReset(m_stream.get());
    // Drops the compressed bytes left from the old position so moreInput reads afresh.
    m_stream->avail_in = 0;
    m_decoded = 0;
    m_ended = false;
    m_failure.reset();
    // An empty get area makes position() equal 0 and makes the next read inflate.
    setg(nullptr, nullptr, nullptr);
    return true;
}

GzipStreamBuf::pos_type GzipStreamBuf::seekpos(pos_type target, std::ios_base::openmode which)
{
    const auto fault = pos_type(off_type(-1));
    if (!(which & std::ios_base::in) || off_type(target) < 0)
        return fault;
    const auto wanted = std::uintmax_t(off_type(target));
    // Back within the bytes at hand (a ZIP's index and its end record lie close together),
    // nothing is decoded again.
    const std::uintmax_t atHand = m_decoded - std::uintmax_t(egptr() - eback());
    // atHand is the decoded offset of the buffer's start. With 196608 decoded and a full
    // 65536-byte buffer, atHand is 131072, and a target of 140000 just moves gptr to eback plus
    // 8928.
    if (wanted < position() && wanted >= atHand) {
        setg(eback(), eback() + (wanted - atHand), egptr());
        return target;
    }
    // A target behind the buffer needs a restart, then a forward pass from 0.
    if (wanted < position() && !restart())
        return fault;
    // Forward: decode and pass over what lies before the target.
    while (position() < wanted) {
        if (gptr() == egptr() && !inflateMore())
            return fault;
        const auto step = std::min<std::uintmax_t>(wanted - position(), egptr() - gptr());
        // step never exceeds the bytes in the get area, at most one 64 KiB chunk, so it fits an
        // int.
        gbump(int(step));
    }
    return target;
}

GzipStreamBuf::pos_type GzipStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                               std::ios_base::openmode which)
{
    const auto fault = pos_type(off_type(-1));
    // A zero offset from the current position just reports it, which is what tellg uses.
    if (direction == std::ios_base::cur)
        return offset == 0 ? pos_type(off_type(position()))
                           : seekpos(pos_type(off_type(position()) + offset), which);
    if (direction == std::ios_base::beg)
        return seekpos(pos_type(offset), which);
    // From the end: its position is known once everything has been decoded.
    while (inflateMore()) { }
    if (m_failure)
        return fault;
    // Marks the last chunk as read, so position() equals m_decoded. A target near the end, such as
    // a ZIP's end record, is then served from the buffer by seekpos.
    setg(eback(), egptr(), egptr());
    return seekpos(pos_type(off_type(m_decoded) + offset), which);
}

} // namespace torvel
