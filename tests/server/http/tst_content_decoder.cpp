// SPDX-License-Identifier: MIT
#include "content_decoder.h"

#include <gtest/gtest.h>

#include "compressed_bodies.h"

#include <string>

namespace torvel {
namespace {

// The encoding name handed to forEncoding, and how encode must produce its test body.
struct CodingCase
{
    const char *encoding;
    int windowBits; // for zlib; 0: brotli; 1: none
};

// For zlib, 31 is the 15-bit window plus 16 for a gzip wrapper, and -15 asks for raw deflate
// without the zlib header.
std::string encode(const CodingCase &c, const std::string &bytes)
{
    if (c.windowBits == 0)
        return test::brotli(bytes, 5);
    if (c.windowBits == 1)
        return bytes;
    return test::deflated(bytes, c.windowBits);
}

class Codings : public testing::TestWithParam<CodingCase>
{
};

// Whatever the pieces the body comes in, the decoded bytes come out whole and in pieces of at
// most kPieceBytes.
TEST_P(Codings, DecodeInBoundedPieces)
{
    // 40000 short numbered lines of repetitive text, so the coded body is far smaller than what it
    // decodes to.
    std::string plain;
    for (int i = 0; i < 40000; ++i)
        plain += "<trkpt n=\"" + std::to_string(i) + "\"/>\n";
    const std::string coded = encode(GetParam(), plain);
    // Splits of 1 and 7 bytes cut headers and blocks at awkward places, while the last size hands
    // over the whole body in one call.
    for (std::size_t feedSize : {std::size_t(1), std::size_t(7), std::size_t(4096), coded.size()}) {
        auto decoder = ContentDecoder::forEncoding(GetParam().encoding);
        ASSERT_TRUE(decoder);
        std::string out;
        std::size_t largest = 0;
        const auto sink = [&](const char *data, std::size_t size) {
            out.append(data, size);
            largest = std::max(largest, size);
            return true;
        };
        // The final call gets only what is left, for example coded.size() - at when that is
        // smaller than feedSize.
        for (std::size_t at = 0; at < coded.size(); at += feedSize)
            ASSERT_TRUE(
                decoder->feed(coded.data() + at, std::min(feedSize, coded.size() - at), sink));
        EXPECT_TRUE(decoder->ended());
        EXPECT_FALSE(decoder->broken());
        EXPECT_EQ(out, plain) << feedSize;
        EXPECT_LE(largest, ContentDecoder::kPieceBytes);
    }
}

// A sink that says stop ends the decoding at once: nothing more is made of the body.
TEST_P(Codings, StopWhenTheSinkSaysSo)
{
    // This is 8 MiB of one byte repeated, which compresses so well that a single feed call could
    // produce far more than the sink's 100000 bytes.
    const std::string coded = encode(GetParam(), std::string(8u << 20, 'x'));
    auto decoder = ContentDecoder::forEncoding(GetParam().encoding);
    std::size_t made = 0;
    const bool went = decoder->feed(coded.data(), coded.size(), [&](const char *, std::size_t n) {
        made += n;
        // Stopping at 100000 lets made overshoot by at most the one piece that crossed it.
        return made < 100000;
    });
    EXPECT_FALSE(went);
    EXPECT_FALSE(decoder->broken());
    EXPECT_LE(made, 100000 + ContentDecoder::kPieceBytes);
    // After a stop, any further feed is refused at once, even with a sink that accepts everything.
    EXPECT_FALSE(decoder->feed(coded.data(), 1, [](const char *, std::size_t) { return true; }));
}

// A body cut short is not an error while feeding; it only leaves ended() false. Bytes after the
// stream's end, or bytes that are not a stream at all, make feed fail and set broken().
TEST_P(Codings, TellACutOrBrokenStream)
{
    if (GetParam().windowBits == 1)
        GTEST_SKIP() << "a body without coding cannot be broken";
    const std::string coded = encode(GetParam(), std::string(100000, 'y') + "fin");
    const auto any = [](const char *, std::size_t) { return true; };
    auto cut = ContentDecoder::forEncoding(GetParam().encoding);
    EXPECT_TRUE(cut->feed(coded.data(), coded.size() - 4, any));
    EXPECT_FALSE(cut->ended());
    auto trailing = ContentDecoder::forEncoding(GetParam().encoding);
    const std::string more = coded + "extra";
    EXPECT_FALSE(trailing->feed(more.data(), more.size(), any));
    EXPECT_TRUE(trailing->broken());
    auto garbage = ContentDecoder::forEncoding(GetParam().encoding);
    const std::string noise(300, '\xff');
    EXPECT_FALSE(garbage->feed(noise.data(), noise.size(), any));
    EXPECT_TRUE(garbage->broken());
}

// The names are built from the index because encodings such as "X-GZIP" and "" cannot serve as
// test names.
INSTANTIATE_TEST_SUITE_P(Encodings, Codings,
                         testing::Values(CodingCase {"gzip", 31}, CodingCase {"X-GZIP", 31},
                                         CodingCase {"deflate", 15}, CodingCase {"Deflate", -15},
                                         CodingCase {"br", 0}, CodingCase {"identity", 1},
                                         CodingCase {"", 1}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// Exactly one known coding is accepted, with spaces around it trimmed. A list is refused even when
// it repeats the same coding.
TEST(ContentDecoder, RefusesOtherCodingsAndLists)
{
    for (const char *encoding : {"compress", "zstd", "gzip, br", "gzip,gzip", "x"})
        EXPECT_FALSE(ContentDecoder::forEncoding(encoding)) << encoding;
    EXPECT_TRUE(ContentDecoder::forEncoding(" gzip "));
}

} // namespace
} // namespace torvel
