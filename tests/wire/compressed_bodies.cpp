// SPDX-License-Identifier: MIT
#include "compressed_bodies.h"

#include <zlib.h>

#include <cstdint>

namespace torvel::test {

std::string deflated(const std::string &bytes, int windowBits)
{
    z_stream z {};
    // Level 9 and memLevel 9 ask for the tightest output. windowBits also picks the wrapper: gzip,
    // zlib or none.
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound bounds the output for the whole input, so one deflate call with Z_FINISH can
    // end the stream.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // total_out shrinks the buffer to the bytes actually written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string brotli(const std::string &bytes, int quality)
{
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    // size goes in as the buffer's capacity, and BrotliEncoderCompress sets it to the length
    // written.
    std::size_t size = out.size();
    BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const uint8_t *>(bytes.data()), &size,
                          reinterpret_cast<uint8_t *>(out.data()));
    out.resize(size);
    return out;
}

const std::string &brotliBomb64MiB()
{
    // Quality 5 packs it as tightly as the highest and many times faster.
    static const std::string body = brotli(std::string(64u << 20, 'x'), 5);
    return body;
}

} // namespace torvel::test
