// SPDX-License-Identifier: MIT
#include "blob_packing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace torvel {
namespace {

using Segments = std::vector<std::vector<MapVertex>>;

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The same vertices, every figure bit for bit (a NaN's payload too).
void expectSameBits(const Segments &got, const Segments &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t s = 0; s < want.size(); ++s) {
        ASSERT_EQ(got[s].size(), want[s].size()) << s;
        for (std::size_t i = 0; i < want[s].size(); ++i) {
            const MapVertex &g = got[s][i];
            const MapVertex &w = want[s][i];
            EXPECT_EQ(bitsOf(g.latitude), bitsOf(w.latitude)) << s << "/" << i;
            EXPECT_EQ(bitsOf(g.longitude), bitsOf(w.longitude)) << s << "/" << i;
            EXPECT_EQ(bitsOf(g.routeM), bitsOf(w.routeM)) << s << "/" << i;
            EXPECT_EQ(g.band, w.band) << s << "/" << i;
        }
    }
}

// A walk: steps of about ten metres, the bands changing now and then.
Segments walk(std::size_t vertices)
{
    Segments segments(1);
    for (std::size_t i = 0; i < vertices; ++i)
        segments[0].push_back({42.6101234 + 0.0000731 * double(i) + 0.0000003 * double(i % 7),
                               0.5502311 - 0.0000912 * double(i), 10.37 * double(i) + 0.001,
                               int(i / 40 % 9)});
    return segments;
}

TEST(MapVertices, ReadBackBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    const struct
    {
        const char *what;
        Segments segments;
    } cases[] = {
        {"none", {}},
        {"one vertex", {{{42.5, 0.5, 0, 3}}}},
        {"the same vertex twice", {{{42.5, 0.5, 0, 0}, {42.5, 0.5, 0, 0}}}},
        {"specials",
         {{{nan, -inf, -0.0, kNoGradeBand}, {inf, tiny, huge, 8}, {-nan, 0, -huge, 0}}}},
        {"segments apart", {{{1, 2, 3, 1}, {1.5, 2.5, 3.5, 2}}, {{-1, -2, 40, kNoGradeBand}}}},
        {"a walk", walk(300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectSameBits(unpackMapVertices(packMapVertices(c.segments)), c.segments);
    }
}

// Bands outside those the analysis gives read as no band, as the older layout's did; a
// segment without vertices is not kept, as it never was.
TEST(MapVertices, KeepsOnlyWhatTheMapCanShow)
{
    const Segments packed
        = unpackMapVertices(packMapVertices({{}, {{1, 2, 3, 9}, {1, 2, 4, -5}, {1, 2, 5, 8}}, {}}));
    ASSERT_EQ(packed.size(), 1u);
    ASSERT_EQ(packed[0].size(), 3u);
    EXPECT_EQ(packed[0][0].band, kNoGradeBand);
    EXPECT_EQ(packed[0][1].band, kNoGradeBand);
    EXPECT_EQ(packed[0][2].band, 8);
}

// A blob cut off anywhere reads as the vertices before the cut; a damaged one stops where it
// stops making sense.
TEST(MapVertices, ReadsACutOffOrDamagedBlobAsFarAsItGoes)
{
    const Segments whole = {{{1, 2, 3, 1}, {1.25, 2.5, 13, 2}}, {{5, 6, 7, 0}, {5, 6, 8, 0}}};
    const Blob packed = packMapVertices(whole);
    std::size_t before = 0;
    for (std::size_t size = 0; size <= packed.size(); ++size) {
        const Segments got = unpackMapVertices({packed.begin(), packed.begin() + long(size)});
        std::size_t vertices = 0;
        for (std::size_t s = 0; s < got.size(); ++s) {
            ASSERT_LE(got[s].size(), whole[s].size());
            expectSameBits({got[s]}, {{whole[s].begin(), whole[s].begin() + long(got[s].size())}});
            vertices += got[s].size();
        }
        EXPECT_GE(vertices, before) << size;
        before = vertices;
    }
    EXPECT_EQ(before, 4u);

    std::vector<unsigned char> damaged = packed;
    damaged[1 + 2 + 24] = 0x9F; // the second vertex's first nibbles: 9 zero bytes of 8
    const Segments got = unpackMapVertices(damaged);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 1u);
}

// What the new layout is for: the map of a walk in less than half the bytes of five doubles
// a vertex.
TEST(MapVertices, TakeLessThanHalfOfFiveDoublesAVertex)
{
    const std::size_t vertices = 1000;
    const std::size_t packed = packMapVertices(walk(vertices)).size();
    EXPECT_LT(packed, vertices * 5 * sizeof(double) / 2) << packed;
}

} // namespace
} // namespace torvel
