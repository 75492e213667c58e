// SPDX-License-Identifier: MIT
// TAnswerBody: the bytes come back whole and in order, whatever the pieces, across blocks.
#include "UTAnswerBody.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bytes that differ from block to block, so that a block out of place shows.
std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
    return bytes;
}

struct PiecesCase
{
    const char *name;
    std::size_t size;
    std::size_t piece;
    bool expected; // the length was announced
};

class AnswerBodyPieces : public testing::TestWithParam<PiecesCase>
{
};

TEST_P(AnswerBodyPieces, GivesBackTheBytesInOrder)
{
    const PiecesCase c = GetParam();
    const std::string bytes = patterned(c.size);
    // true keeps the bytes; false only counts them, as the last test shows.
    TAnswerBody body(true);
    if (c.expected)
        body.Expect(c.size);
    // Pieces of c.piece bytes, the last one cut to what remains; piece sizes that are not
    // multiples of the block size cross block edges.
    for (std::size_t at = 0; at < bytes.size(); at += c.piece)
        body.Append(bytes.data() + at, std::min(c.piece, bytes.size() - at));
    EXPECT_EQ(body.Size(), c.size);
    // Take hands over the whole body and leaves it empty, so a second Take gives "" and Size gives
    // 0.
    const std::string whole = body.Take();
    EXPECT_TRUE(whole == bytes) << "sizes " << whole.size() << " and " << bytes.size();
    EXPECT_EQ(body.Size(), 0u);
    EXPECT_EQ(body.Take(), "");
}

// Sizes at zero, just past kSmallBody, exactly one block and several blocks, plus an announced
// length through Expect.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerBodyPieces,
    testing::Values(PiecesCase {"Empty", 0, 1, false}, PiecesCase {"Small", 1000, 7, false},
                    PiecesCase {"PastTheSmallBody", TAnswerBody::kSmallBody + 1, 4099, false},
                    PiecesCase {"ExactlyOneBlock", TAnswerBody::kBlockSize, 32768, false},
                    PiecesCase {"SeveralBlocks", 2 * TAnswerBody::kBlockSize + 12345, 1000003,
                                false},
                    PiecesCase {"AnnouncedLength", TAnswerBody::kBlockSize + 5, 65536, true}),
    [](const auto &info) { return info.param.name; });

TEST(AnswerBody, NotKeptIsOnlyCounted)
{
    TAnswerBody body(false);
    body.Expect(10);
    body.Append("abcdefghij", 10);
    EXPECT_EQ(body.Size(), 10u);
    EXPECT_EQ(body.Take(), "");
}

} // namespace
