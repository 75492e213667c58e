// SPDX-License-Identifier: MIT
// Tiles read from a folder: bilinear heights of both resolutions, voids filled or left
// missing, every packing alike, damaged files left out with a log line, the cache's bound.
#include "scratch_dir.h"
#include "test_tiles.h"
#include "tile_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace torvel;
using test::gridPlane;
using test::writeTile;

namespace {

constexpr TileKey kTile {45, 7};

struct LogLines
{
    std::mutex mutex;
    std::vector<std::string> lines;
    TileCache::Log log()
    {
        return [this](const std::string &line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
};

class Resolutions : public ::testing::TestWithParam<int>
{
};

// Whole-metre samples of a plane tilted both ways: bilinear heights between them are the
// plane's own, also on the tile's edges and corners.
TEST_P(Resolutions, GiveThePlanesHeightBetweenItsSamples)
{
    const int side = GetParam();
    test::ScratchDir dir;
    const auto plane = gridPlane(side, 1, 1); // within the heights one walks at
    writeTile(dir.path(), kTile, side, plane);
    TileCache tiles(dir.path(), 4);
    const auto tile = tiles.tile(kTile);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->side(), side);
    EXPECT_EQ(tile->arcSeconds(), side == 1201 ? 3 : 1);
    for (const auto &[lat, lon] : std::vector<std::pair<double, double>> {{45.0, 7.0},
                                                                          {46.0, 8.0},
                                                                          {45.0, 8.0},
                                                                          {46.0, 7.0},
                                                                          {45.5, 7.5},
                                                                          {45.123457, 7.98765},
                                                                          {45.9999, 7.0001},
                                                                          {45.00042, 7.33333}}) {
        const auto h = tile->heightAt(lat, lon);
        ASSERT_TRUE(h) << lat << " " << lon;
        EXPECT_NEAR(*h, *plane(lat, lon), 1e-6) << lat << " " << lon;
    }
}

INSTANTIATE_TEST_SUITE_P(Terrain, Resolutions, ::testing::Values(1201, 3601));

// A void is filled along the lines through it from the valid samples on both sides, so a
// plane's are filled exactly; one wider than twice kVoidFillReach stays missing, and so does
// a height between samples with such a void among them.
TEST(Voids, AreFilledFromTheirNeighboursOrLeftMissing)
{
    test::ScratchDir dir;
    const auto plane = gridPlane(1201, 3, 2);
    auto within = [](int row, int column, int r0, int c0, int reach) {
        return std::abs(row - r0) <= reach && std::abs(column - c0) <= reach;
    };
    auto voids = [&](double lat, double lon) -> std::optional<double> {
        const int row = int(std::lround((46 - lat) * 1200));
        const int column = int(std::lround((lon - 7) * 1200));
        if (within(row, column, 100, 100, 0) || within(row, column, 300, 300, 1)
            || within(row, column, 900, 900, kVoidFillReach - 1)
            || within(row, column, 600, 600, kVoidFillReach))
            return std::nullopt;
        return plane(lat, lon);
    };
    writeTile(dir.path(), kTile, 1201, voids);
    TileCache tiles(dir.path(), 1);
    const auto tile = tiles.tile(kTile);
    ASSERT_TRUE(tile);
    auto exact = [](int row, int column) { return 200.0 + 3 * (1200 - row) + 2 * column; };
    for (const auto &[row, column] : std::vector<std::pair<int, int>> {
             {100, 100}, {300, 300}, {299, 299}, {301, 300}, {900, 900}, {893, 907}}) {
        const auto h = tile->sample(row, column);
        ASSERT_TRUE(h) << row << " " << column;
        EXPECT_NEAR(*h, exact(row, column), 1e-9) << row << " " << column;
    }
    EXPECT_FALSE(tile->sample(600, 600));
    EXPECT_FALSE(tile->sample(600, 600 - kVoidFillReach));
    EXPECT_TRUE(tile->sample(600, 600 - kVoidFillReach - 1)); // valid, beside the void
    EXPECT_FALSE(tile->heightAt(46 - 600.0 / 1200, 7 + 600.0 / 1200));
    EXPECT_FALSE(tile->heightAt(46 - 599.5 / 1200, 7 + 599.5 / 1200));
    EXPECT_TRUE(tile->heightAt(46 - 591.0 / 1200, 7 + 591.0 / 1200));
}

struct PackingCase
{
    TilePacking packing;
    bool lowerCase;
};

class Packings : public ::testing::TestWithParam<PackingCase>
{
};

TEST_P(Packings, HoldTheSameHeights)
{
    test::ScratchDir dir;
    const auto plane = gridPlane(1201, 1, 4);
    writeTile(dir.path(), kTile, 1201, plane, GetParam().packing, GetParam().lowerCase);
    TileCache tiles(dir.path(), 1);
    EXPECT_EQ(tiles.tileFiles(), 1u);
    const auto tile = tiles.tile(kTile);
    ASSERT_TRUE(tile);
    EXPECT_NEAR(*tile->heightAt(45.25, 7.75), *plane(45.25, 7.75), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Terrain, Packings,
                         ::testing::Values(PackingCase {TilePacking::Raw, false},
                                           PackingCase {TilePacking::Raw, true},
                                           PackingCase {TilePacking::Zip, false},
                                           PackingCase {TilePacking::Gzip, true}));

// An archive of a region holds many tiles: each file reads the entry named for its own.
TEST(ZippedTiles, AreTheEntriesNamedForThem)
{
    test::ScratchDir dir;
    const auto low = gridPlane(1201, 1), high = gridPlane(1201, 2);
    const std::string lowBytes = test::tileBytes(kTile, 1201, low);
    const std::string highBytes = test::tileBytes({45, 8}, 1201, high);
    test::writeZip(dir.path() / "N45E007.hgt.zip",
                   {{"region/N45E008.hgt", highBytes}, {"region/n45e007.hgt", lowBytes}});
    test::writeZip(dir.path() / "N46E007.hgt.zip", {{"N45E007.hgt", lowBytes}});
    LogLines log;
    TileCache tiles(dir.path(), 4, log.log());
    const auto tile = tiles.tile(kTile);
    ASSERT_TRUE(tile);
    EXPECT_NEAR(*tile->heightAt(45.5, 7.5), *low(45.5, 7.5), 1e-9);
    EXPECT_FALSE(tiles.tile({46, 7}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("holds no N46E007.hgt"), std::string::npos) << log.lines[0];
}

// Each damaged file is one log line naming it, the first time only; the folder's good tile
// is still read.
TEST(DamagedTiles, AreLoggedOnceAndLeftOut)
{
    test::ScratchDir dir;
    const auto good = writeTile(dir.path(), kTile, 1201, gridPlane(1201, 1));
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(dir.path() / "N10E010.hgt", std::ios::binary) << bytes.substr(0, 1000);
    std::ofstream(dir.path() / "N10E011.hgt", std::ios::binary) << bytes << "x";
    std::ofstream(dir.path() / "N10E012.hgt.zip", std::ios::binary) << "PK not a zip";
    std::ofstream(dir.path() / "N10E013.hgt.gz", std::ios::binary) << bytes.substr(0, 5000);
    const auto gz = writeTile(dir.path(), {10, 14}, 1201, gridPlane(1201, 1), TilePacking::Gzip);
    std::filesystem::resize_file(gz, std::filesystem::file_size(gz) / 2); // cut short
    const auto shortEntry = dir.path() / "N10E015.hgt";
    std::ofstream(shortEntry, std::ios::binary) << bytes.substr(0, std::size_t(2) * 1201 * 1200);

    LogLines log;
    TileCache tiles(dir.path(), 8, log.log());
    EXPECT_EQ(tiles.tileFiles(), 7u);
    for (int pass = 0; pass < 2; ++pass) {
        for (int west = 10; west <= 15; ++west)
            EXPECT_FALSE(tiles.tile({10, west})) << west;
    }
    EXPECT_TRUE(tiles.tile(kTile));
    ASSERT_EQ(log.lines.size(), 6u);
    for (int west = 10; west <= 15; ++west) {
        const std::string name = "N10E0" + std::to_string(west);
        const bool named = std::any_of(log.lines.begin(), log.lines.end(), [&](const auto &line) {
            return line.find(name) != std::string::npos
                && line.find("left out") != std::string::npos;
        });
        EXPECT_TRUE(named) << name;
    }
    EXPECT_EQ(tiles.tilesRead(), 7u);
}

// Past its bound the cache lets go of the tile used least recently, and reads it again when
// it is asked for again.
TEST(TileCaches, HoldAtMostTheirBound)
{
    test::ScratchDir dir;
    for (int west = 7; west < 10; ++west)
        writeTile(dir.path(), {45, west}, 1201, gridPlane(1201, 1));
    TileCache tiles(dir.path(), 2);
    EXPECT_EQ(tiles.heldTiles(), 0u); // listed, none read yet
    tiles.tile({45, 7});
    tiles.tile({45, 8});
    tiles.tile({45, 7}); // 8 is now the least recently used
    tiles.tile({45, 9});
    EXPECT_EQ(tiles.heldTiles(), 2u);
    EXPECT_EQ(tiles.tilesRead(), 3u);
    tiles.tile({45, 7});
    EXPECT_EQ(tiles.tilesRead(), 3u);
    tiles.tile({45, 8});
    EXPECT_EQ(tiles.tilesRead(), 4u);
    EXPECT_FALSE(tiles.tile({44, 7})); // no file: nothing read
    EXPECT_EQ(tiles.tilesRead(), 4u);
}

TEST(TileCaches, ReadATileOnceForWorkersAskingTogether)
{
    test::ScratchDir dir;
    for (int west = 7; west < 9; ++west)
        writeTile(dir.path(), {45, west}, 1201, gridPlane(1201, 1));
    TileCache tiles(dir.path(), 2);
    std::vector<std::thread> workers;
    workers.reserve(8);
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&tiles, w] {
            for (int i = 0; i < 200; ++i)
                EXPECT_TRUE(tiles.tile({45, 7 + (i + w) % 2}));
        });
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(tiles.tilesRead(), 2u);
}

TEST(TileCaches, RefuseAFolderTheyCannotList)
{
    test::ScratchDir dir;
    EXPECT_THROW(TileCache(dir.path() / "missing", 4), std::runtime_error);
}

} // namespace
