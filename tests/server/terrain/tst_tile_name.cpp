// SPDX-License-Identifier: MIT
// Tile names: a file's name says its tile and its packing, in either case; any other name
// is not a tile.
#include "tile_name.h"

#include <gtest/gtest.h>

using namespace torvel;

namespace {

// Each case is a file name and what parsing it should give. A key of nullopt means the name is no
// tile, and its packing is then never checked.
struct NameCase
{
    const char *file;
    std::optional<TileKey> key;
    TilePacking packing;
};

std::ostream &operator<<(std::ostream &out, const NameCase &c)
{
    return out << c.file;
}

// Letter case never matters, and an SRTMGL1 or SRTMGL3 part before ".hgt" is taken while SRTMGL2
// is not. Keys name south-west corners, so latitudes run from -90 to 89 and longitudes from -180
// to 179: "N89E179" and "S90W180" are tiles, "N90E000" and "N45E180" are not.
const NameCase kNames[] = {
    {"N45E007.hgt", TileKey {45, 7}, TilePacking::Raw},
    {"n45e007.hgt", TileKey {45, 7}, TilePacking::Raw},
    {"N45E007.hgt.zip", TileKey {45, 7}, TilePacking::Zip},
    {"s12w077.HGT.GZ", TileKey {-12, -77}, TilePacking::Gzip},
    {"S90W180.hgt", TileKey {-90, -180}, TilePacking::Raw},
    {"N45E007.SRTMGL1.hgt.zip", TileKey {45, 7}, TilePacking::Zip},
    {"n45e007.srtmgl3.hgt", TileKey {45, 7}, TilePacking::Raw},
    {"N45E007.SRTMGL2.hgt", std::nullopt, TilePacking::Raw},
    {"N89E179.hgt", TileKey {89, 179}, TilePacking::Raw},
    {"N90E000.hgt", std::nullopt, TilePacking::Raw},
    {"N45E180.hgt", std::nullopt, TilePacking::Raw},
    {"E45N007.hgt", std::nullopt, TilePacking::Raw},
    {"N4XE007.hgt", std::nullopt, TilePacking::Raw},
    {"N45E007.hgt.bak", std::nullopt, TilePacking::Raw},
    {"N45E007.tif", std::nullopt, TilePacking::Raw},
    {"N45E07.hgt", std::nullopt, TilePacking::Raw},
    {".hgt", std::nullopt, TilePacking::Raw},
};

class TileFileNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(TileFileNames, SayTheirTileAndPacking)
{
    const NameCase &c = GetParam();
    const auto name = parseTileFileName(c.file);
    // Whether a name parses is checked first and fatally, so a rejected name returns before *c.key
    // is read.
    ASSERT_EQ(name.has_value(), c.key.has_value());
    if (!name)
        return;
    EXPECT_EQ(name->key, *c.key);
    EXPECT_EQ(name->packing, c.packing);
}

INSTANTIATE_TEST_SUITE_P(Terrain, TileFileNames, ::testing::ValuesIn(kNames));

// The key is the floor of each coordinate, so -0.5 gives -1. Longitude 180 wraps to -180, and
// latitude 90 stays on the row of 89. Names pad latitude to two digits and longitude to three,
// with the hemisphere letters in front.
TEST(TileKeys, AreTheFloorsOfThePositionAndNameTheSouthWestCorner)
{
    EXPECT_EQ(tileKeyAt(45.0, 7.0), (TileKey {45, 7}));
    EXPECT_EQ(tileKeyAt(45.999999, 7.999999), (TileKey {45, 7}));
    EXPECT_EQ(tileKeyAt(-0.5, -0.5), (TileKey {-1, -1}));
    EXPECT_EQ(tileKeyAt(10, 180), (TileKey {10, -180}));
    EXPECT_EQ(tileKeyAt(90, 0), (TileKey {89, 0}));
    EXPECT_EQ(tileName({45, 7}), "N45E007");
    EXPECT_EQ(tileName({-1, -1}), "S01W001");
    EXPECT_EQ(tileName({-90, -180}), "S90W180");
}

} // namespace
