// SPDX-License-Identifier: MIT
#include "blob_packing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A position read from its text, as a reader of a track makes it.
double read(const char *text)
{
    return std::strtod(text, nullptr);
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

// The same walk with its positions written with `decimals` decimals and read back, as a
// device writes them; every tenth vertex one the analysis put between two of them.
Segments walkAsWritten(std::size_t vertices, int decimals)
{
    Segments segments = walk(vertices);
    char text[64];
    for (std::size_t i = 0; i < vertices; ++i) {
        if (i % 10 == 5)
            continue;
        MapVertex &v = segments[0][i];
        std::snprintf(text, sizeof text, "%.*f", decimals, v.latitude);
        v.latitude = read(text);
        std::snprintf(text, sizeof text, "%.*f", decimals, v.longitude);
        v.longitude = read(text);
    }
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
        {"a walk as written, 6 decimals", walkAsWritten(300, 6)},
        {"a walk as written, 9 decimals", walkAsWritten(300, 9)},
        {"a walk as written, no decimals", walkAsWritten(30, 0)},
        {"positions whose digits change by more than six bytes",
         {{{read("-999999.999999999"), read("0.000000001"), 1, 1},
           {read("999999.999999999"), read("-0.000000001"), 2, 1},
           {read("0.1"), read("1000000.5"), 3, 1}}}},
        {"positions beyond the digits' range",
         {{{read("1000000.1"), -1e300, 1, 1}, {1e300, read("-1000000.1"), 2, 1}}}},
        {"minus zero among written positions",
         {{{read("42.5"), read("-0.0"), 1, 1}, {read("-0.0"), read("0.25"), 2, 1}}}},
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

    // The zero byte, 2 decimals, the count; the first vertex's nibbles and its bytes: latitude
    // 100 (1), longitude 200 (2), the distance 8.
    const std::size_t second = 3 + 2 + 1 + 2 + 8;
    Blob damaged = packed;
    damaged[second + 1] = 0x92; // the second vertex's distance: 9 zero bytes of 8
    const Segments got = unpackMapVertices(damaged);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 1u);

    damaged = packed;
    damaged[1] = 10; // more decimals than a position is kept with
    EXPECT_TRUE(unpackMapVertices(damaged).empty());
}

// A map kept by layout 8, before the digits, reads back as it was written.
TEST(MapVertices, ReadTheLayoutBeforeTheDigits)
{
    const Blob layout8
        = {0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,
           0x40, 0x88, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x01, 0x00, 0x10,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54};
    expectSameBits(unpackMapVertices(layout8),
                   {{{1, 2, 3, 1}, {1, 2, 4, 2}}, {{-1, -2, 40, kNoGradeBand}}});
}

// What the new layout is for: the map of a walk in less than half the bytes of five doubles
// a vertex.
TEST(MapVertices, TakeLessThanHalfOfFiveDoublesAVertex)
{
    const std::size_t vertices = 1000;
    const std::size_t packed = packMapVertices(walk(vertices)).size();
    EXPECT_LT(packed, vertices * 5 * sizeof(double) / 2) << packed;
}

// Positions as a device wrote them are kept as the change of their digits: a walk of ten
// metres a step in 11 to 12 bytes a vertex, where their bits took 14.
TEST(MapVertices, KeepWrittenPositionsAsTheirDigits)
{
    const std::size_t vertices = 1000;
    for (const int decimals : {6, 7}) {
        SCOPED_TRACE(decimals);
        const std::size_t packed = packMapVertices(walkAsWritten(vertices, decimals)).size();
        EXPECT_LT(packed, vertices * 13) << packed;
    }
}

} // namespace
} // namespace torvel
