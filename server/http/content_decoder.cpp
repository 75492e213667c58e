// SPDX-License-Identifier: MIT
#include "content_decoder.h"

#include "ascii.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <array>

namespace torvel {
namespace {

// Passes the body through unchanged, cut into pieces of at most kPieceBytes so the sink sees the
// same piece sizes as from the other decoders; there is no framing, so ended() is always true and
// broken() always false.
class IdentityDecoder final : public ContentDecoder
{
public:
    bool feed(const char *data, std::size_t size, const Sink &sink) override
    {
        while (size > 0 && !m_stopped) {
            const std::size_t piece = size < kPieceBytes ? size : kPieceBytes;
            // After the sink's first refusal nothing more is passed, this call or later.
            m_stopped = !sink(data, piece);
            data += piece;
            size -= piece;
        }
        return !m_stopped;
    }
    bool ended() const override { return true; }
    bool broken() const override { return false; }

private:
    bool m_stopped = false;
};

// gzip, and deflate with or without its zlib header (clients send both under that name).
class ZlibDecoder final : public ContentDecoder
{
public:
    explicit ZlibDecoder(bool gzip) : m_gzip(gzip)
    {
        // 32 + 15: a gzip or zlib header, told apart by zlib; -15: raw deflate data.
        m_ready = inflateInit2(&m_z, 32 + 15) == Z_OK;
    }
    ~ZlibDecoder() override
    {
        if (m_ready)
            inflateEnd(&m_z);
    }
    ZlibDecoder(const ZlibDecoder &) = delete;
    ZlibDecoder &operator=(const ZlibDecoder &) = delete;

    bool feed(const char *data, std::size_t size, const Sink &sink) override
    {
        // Once broken or stopped, every further feed fails without touching zlib.
        if (!m_ready || m_broken || m_stopped)
            return false;
        // After the end an empty feed is still accepted, but any byte marks the stream broken.
        if (m_ended)
            return size == 0 || fail(); // bytes after the stream's end
        if (!m_sawByte && size > 0) {
            m_sawByte = true;
            // A deflate body without the zlib header: its first byte cannot begin one.
            const auto first = static_cast<unsigned char>(data[0]);
            // A zlib header's low four bits give method 8 and gzip starts with 0x1f; any other
            // first byte under "deflate" is taken as raw deflate and the inflater restarts in raw
            // mode.
            if (!m_gzip && first != 0x1f && (first & 0x0f) != 8) {
                inflateEnd(&m_z);
                m_ready = inflateInit2(&m_z, -15) == Z_OK;
                if (!m_ready)
                    return false;
            }
        }
        // zlib's next_in is not const; inflate only reads through it.
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_z.avail_in = static_cast<uInt>(size);
        // Each round decodes into the emptied m_out and hands what it made to the sink before the
        // buffer is reused, so the sink must consume the bytes before returning.
        while (m_z.avail_in > 0 && !m_ended) {
            m_z.next_out = reinterpret_cast<Bytef *>(m_out.data());
            m_z.avail_out = static_cast<uInt>(m_out.size());
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible; it is treated as an error just when
            // input remains and nothing was produced, which would otherwise loop forever.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return fail();
            const std::size_t made = m_out.size() - m_z.avail_out;
            if (made > 0 && !sink(m_out.data(), made)) {
                m_stopped = true;
                return false;
            }
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (rc == Z_BUF_ERROR && made == 0)
                return fail();
        }
        // Bytes past the stream's end in the same feed count as broken, like those in a later
        // feed.
        if (m_ended && m_z.avail_in > 0)
            return fail();
        return true;
    }
    bool ended() const override { return m_ended; }
    bool broken() const override { return m_broken; }

private:
    bool fail()
    {
        m_broken = true;
        return false;
    }

    z_stream m_z {};
    std::array<char, kPieceBytes> m_out {};
    bool m_gzip;
    bool m_ready = false;
    bool m_sawByte = false;
    bool m_ended = false;
    bool m_broken = false;
    bool m_stopped = false;
};

class BrotliDecoder final : public ContentDecoder
{
public:
    // If creation fails m_state is null and every feed returns false.
    BrotliDecoder() : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) { }
    ~BrotliDecoder() override { BrotliDecoderDestroyInstance(m_state); }
    BrotliDecoder(const BrotliDecoder &) = delete;
    BrotliDecoder &operator=(const BrotliDecoder &) = delete;

    bool feed(const char *data, std::size_t size, const Sink &sink) override
    {
        if (!m_state || m_broken || m_stopped)
            return false;
        if (m_ended)
            return size == 0 || fail();
        auto *in = reinterpret_cast<const uint8_t *>(data);
        std::size_t inLeft = size;
        // Each round decodes into the emptied m_out; brotli advances in and inLeft itself.
        while (true) {
            auto *out = reinterpret_cast<uint8_t *>(m_out.data());
            std::size_t outLeft = m_out.size();
            const BrotliDecoderResult rc
                = BrotliDecoderDecompressStream(m_state, &inLeft, &in, &outLeft, &out, nullptr);
            if (rc == BROTLI_DECODER_RESULT_ERROR)
                return fail();
            const std::size_t made = m_out.size() - outLeft;
            if (made > 0 && !sink(m_out.data(), made)) {
                m_stopped = true;
                return false;
            }
            if (rc == BROTLI_DECODER_RESULT_SUCCESS) {
                m_ended = true;
                // A complete stream with input left over is broken, as in the zlib decoder.
                return inLeft == 0 || fail();
            }
            // All input taken and the stream not over: wait for the next feed.
            if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                return true;
            // NEEDS_MORE_OUTPUT: go round with an empty piece buffer.
        }
    }
    bool ended() const override { return m_ended; }
    bool broken() const override { return m_broken; }

private:
    bool fail()
    {
        m_broken = true;
        return false;
    }

    BrotliDecoderState *m_state;
    std::array<char, kPieceBytes> m_out {};
    bool m_ended = false;
    bool m_broken = false;
    bool m_stopped = false;
};

} // namespace

std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(std::string_view encoding)
{
    // Names compare without regard to case after trimming, and an empty value means no coding; a
    // single coding only, so a list such as "gzip, br" matches none.
    const std::string_view coding = ascii::trimmed(encoding);
    if (coding.empty() || ascii::equalsIgnoringCase(coding, "identity"))
        return std::make_unique<IdentityDecoder>();
    if (ascii::equalsIgnoringCase(coding, "gzip") || ascii::equalsIgnoringCase(coding, "x-gzip"))
        return std::make_unique<ZlibDecoder>(true);
    if (ascii::equalsIgnoringCase(coding, "deflate"))
        return std::make_unique<ZlibDecoder>(false);
    if (ascii::equalsIgnoringCase(coding, "br"))
        return std::make_unique<BrotliDecoder>();
    // An unknown coding gives null, which the caller must check.
    return nullptr;
}

} // namespace torvel
