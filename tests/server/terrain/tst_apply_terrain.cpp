// SPDX-License-Identifier: MIT
// The terrain model's heights in a track: the policy, the segments it covers or not, and the
// route's figures from tiles of known surfaces against the same route with exact heights
// (the worked examples of docs/analysis.md among them).
#include "analysis.h"
#include "apply_terrain.h"
#include "routes.h"
#include "scratch_dir.h"
#include "test_tiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace torvel;
using test::gridPlane;
using test::metresPerDegree;
using test::northwardPlane;
using test::Surface;
using test::writeTile;
using torvel::testing::northward;
using torvel::testing::steadyRoute;

namespace {

// A segment from (lat, lon) to (lat2, lon2) in a straight line of degrees, a point every
// `count`-th of the way, its heights from surface or none.
TrackSegment line(double lat, double lon, double lat2, double lon2, std::size_t count,
                  const Surface *surface = nullptr)
{
    TrackSegment segment;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = double(i) / double(count - 1);
        TrackPoint p;
        p.latitude = lat + (lat2 - lat) * w;
        p.longitude = lon + (lon2 - lon) * w;
        if (surface)
            p.elevation = (*surface)(p.latitude, p.longitude);
        segment.points.push_back(p);
    }
    return segment;
}

Track trackOf(std::vector<TrackSegment> segments)
{
    Track track;
    track.segments = std::move(segments);
    return track;
}

Track withoutHeights(Track track)
{
    for (TrackSegment &segment : track.segments)
        for (std::size_t i = 0; i < segment.points.size(); ++i)
            segment.points.setElevation(i, std::nullopt);
    return track;
}

// Every figure a walker reads, from the tiles and from exact heights, within tolerance (m).
void expectSameFigures(const Analysis &got, const Analysis &want, double metres)
{
    ASSERT_TRUE(got.ascentM && want.ascentM);
    EXPECT_NEAR(*got.ascentM, *want.ascentM, metres);
    EXPECT_NEAR(*got.descentM, *want.descentM, metres);
    EXPECT_NEAR(got.index, want.index, metres * 0.03 + 1e-9);
    EXPECT_EQ(got.indexIsLowerBound, want.indexIsLowerBound);
    EXPECT_NEAR(got.details->estimatedTimeS, want.details->estimatedTimeS, metres * 20 + 1e-6);
    EXPECT_EQ(got.details->climbs.size(), want.details->climbs.size());
    EXPECT_EQ(got.details->splits.size(), want.details->splits.size());
    EXPECT_NEAR(got.details->reverse.index, want.details->reverse.index, metres * 0.03 + 1e-9);
}

class TerrainFolder : public ::testing::Test
{
protected:
    TileCache &tiles(std::size_t bound = 8)
    {
        if (!m_tiles)
            m_tiles = std::make_unique<TileCache>(m_dir.path(), bound);
        return *m_tiles;
    }
    void tile(TileKey key, int side, const Surface &surface)
    {
        writeTile(m_dir.path(), key, side, surface);
    }
    // The track rated after the model has put in its heights.
    Analysis rated(Track track, TerrainUse use = TerrainUse::Missing)
    {
        applyTerrainModel(track, tiles(), use);
        return analyseTrack(track);
    }

private:
    test::ScratchDir m_dir;
    std::unique_ptr<TileCache> m_tiles;
};

struct WorkedExample
{
    const char *label;
    double lengthM;
    double grade;
    int side;
    double ascentM; // the same route's, with exact heights
    double index;
    double estimatedS;
};

std::ostream &operator<<(std::ostream &out, const WorkedExample &e)
{
    return out << e.label << " over a " << e.side << " tile";
}

const WorkedExample kExamples[] = {
    {"flat 10 km", 10000, 0.0, 1201, 0.0, 10.000, 9000},
    {"10 km at 5 %", 10000, 0.05, 1201, 498.5, 14.610, 11991},
    {"10 km at 5 %", 10000, 0.05, 3601, 498.5, 14.610, 11991},
    {"2 km at 20 %", 2000, 0.20, 1201, 398.5, 7.174, 5682},
    {"2 km at 20 %", 2000, 0.20, 3601, 398.5, 7.174, 5682},
};

class WorkedExamples : public TerrainFolder, public ::testing::WithParamInterface<WorkedExample>
{
};

// The worked examples start on the tile's south-west corner, on a sample. The tiles hold
// whole metres, so the route's last point, between two rows, is off by up to half a metre:
// so are the ascent and, by a few metres of cost, the index.
TEST_P(WorkedExamples, GiveTheirFiguresFromATileWithoutHeightsOfTheirOwn)
{
    const WorkedExample &e = GetParam();
    tile({45, 7}, e.side, northwardPlane(e.grade));
    const Analysis a = rated(steadyRoute(e.lengthM, e.grade, false));
    EXPECT_EQ(a.elevationOrigin, ElevationOrigin::TerrainModel);
    EXPECT_EQ(a.terrainArcSeconds, e.side == 1201 ? 3 : 1);
    EXPECT_FALSE(a.indexIsLowerBound);
    ASSERT_TRUE(a.ascentM);
    EXPECT_NEAR(*a.ascentM, e.ascentM, 0.5);
    EXPECT_NEAR(a.index, e.index, 0.005);
    EXPECT_NEAR(a.details->estimatedTimeS, e.estimatedS, 10);
    EXPECT_EQ(a.details->climbs.size(), e.grade > 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Terrain, WorkedExamples, ::testing::ValuesIn(kExamples));

// On samples of whole metres, bilinear heights are the surface's own: a route without heights
// gets the very figures of the route with exact ones, crossing the edges between tiles north
// and back south, east and back west.
TEST_F(TerrainFolder, GivesExactFiguresAcrossTileEdgesBothWays)
{
    const Surface plane = gridPlane(1201, 4, 3);
    for (TileKey key : {TileKey {45, 7}, TileKey {46, 7}, TileKey {45, 8}, TileKey {46, 8}})
        tile(key, 1201, plane);
    const std::size_t n = 4000;
    const Track exact = trackOf(
        {line(45.95, 7.95, 46.05, 7.95, n, &plane), line(46.05, 7.96, 45.95, 7.96, n, &plane),
         line(45.97, 7.90, 45.97, 8.05, n, &plane), line(45.98, 8.05, 45.98, 7.90, n, &plane)});
    const Analysis a = rated(withoutHeights(exact));
    EXPECT_EQ(a.elevationOrigin, ElevationOrigin::TerrainModel);
    expectSameFigures(a, analyseTrack(exact), 1e-6);
    EXPECT_EQ(tiles().tilesRead(), 3u); // N46E008 is never needed: never read
}

// A cone: the bilinear surface cuts across its tip and its slopes curve, so the heights come
// within a metre of the exact ones.
TEST_F(TerrainFolder, GivesTheFiguresOfACone)
{
    const Surface cone = [](double lat, double lon) -> std::optional<double> {
        const double dy = (lat - 45.5) * metresPerDegree();
        const double dx = (lon - 7.5) * metresPerDegree() * std::cos(45.5 * M_PI / 180);
        return 2500 - 0.12 * std::hypot(dx, dy);
    };
    tile({45, 7}, 3601, cone);
    const Track exact = trackOf({line(45.45, 7.47, 45.55, 7.52, 3000, &cone)});
    const Analysis a = rated(withoutHeights(exact));
    expectSameFigures(a, analyseTrack(exact), 1.0);
    EXPECT_EQ(a.details->climbs.size(), 1u);
}

// Voids along the route are filled from their neighbours; a wide one is crossed by the
// index's own filling along the track. On a plane both are exact, but for the half metre of
// the tiles' rounding at the route's end (see WorkedExamples).
TEST_F(TerrainFolder, FillsTheVoidsOnTheRoute)
{
    const Surface plane = northwardPlane(0.05);
    tile({45, 7}, 1201, [&](double lat, double lon) -> std::optional<double> {
        const int row = int(std::lround((46 - lat) * 1200));
        const bool scattered = row % 7 == 0;
        const bool wide = row > 1150 && row < 1170;
        if ((scattered || wide) && lon < 7.01)
            return std::nullopt;
        return plane(lat, lon);
    });
    const Analysis a = rated(steadyRoute(10000, 0.05, false));
    EXPECT_EQ(a.elevationOrigin, ElevationOrigin::TerrainModel);
    ASSERT_TRUE(a.ascentM);
    EXPECT_NEAR(*a.ascentM, 498.5, 0.5);
    EXPECT_NEAR(a.index, 14.610, 0.005);
}

struct PolicyCase
{
    const char *label;
    bool trackHeights; // the segment has heights of its own (noisy ones)
    TerrainUse use;
    bool modelTaken;
};

std::ostream &operator<<(std::ostream &out, const PolicyCase &c)
{
    return out << c.label;
}

const PolicyCase kPolicies[] = {
    {"missing, no heights", false, TerrainUse::Missing, true},
    {"missing, own heights", true, TerrainUse::Missing, false},
    {"always, no heights", false, TerrainUse::Always, true},
    {"always, own heights", true, TerrainUse::Always, true},
};

class Policies : public TerrainFolder, public ::testing::WithParamInterface<PolicyCase>
{
};

TEST_P(Policies, SayWhichSegmentsTakeTheModelsHeights)
{
    const PolicyCase &c = GetParam();
    tile({45, 7}, 1201, northwardPlane(0.05));
    Track track = trackOf({northward(1001, 10, [&](double s) -> std::optional<double> {
        if (!c.trackHeights)
            return std::nullopt;
        return 1000 + 0.05 * s + (int(s / 10) % 2 ? 8 : -8); // a GPS that wobbles
    })});
    EXPECT_EQ(applyTerrainModel(track, tiles(), c.use), c.modelTaken ? 1u : 0u);
    const TrackSegment &segment = track.segments[0];
    EXPECT_EQ(segment.elevationSource,
              c.modelTaken ? ElevationSource::TerrainModel : ElevationSource::Track);
    EXPECT_EQ(segment.terrainArcSeconds, c.modelTaken ? 3 : 0);
    const double first = segment.points.front().elevation.value_or(-1);
    EXPECT_NEAR(first, c.modelTaken ? 200 : (c.trackHeights ? 992 : -1), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Terrain, Policies, ::testing::ValuesIn(kPolicies));

// A segment that leaves the tiles keeps what it had, and says so: here a route half over a
// missing tile, and a route of two segments of which only one is covered.
TEST_F(TerrainFolder, LeavesTheSegmentsItDoesNotCover)
{
    tile({45, 7}, 1201, northwardPlane(0.05));
    const Analysis half = rated(trackOf({line(45.95, 7.5, 46.05, 7.5, 2000)}));
    EXPECT_EQ(half.elevationOrigin, ElevationOrigin::None);
    EXPECT_TRUE(half.indexIsLowerBound);
    EXPECT_FALSE(half.ascentM);

    const Analysis two
        = rated(trackOf({line(45.90, 7.5, 45.95, 7.5, 500), line(46.10, 7.5, 46.15, 7.5, 500)}));
    EXPECT_EQ(two.elevationOrigin, ElevationOrigin::TerrainModel);
    EXPECT_TRUE(two.indexIsLowerBound);
    ASSERT_TRUE(two.ascentM);
    EXPECT_NEAR(*two.ascentM, 0.05 * 0.05 * metresPerDegree() - 1.5, 1.0);

    // A point on the edge the tile shares with a missing neighbour lies on the tile.
    const Analysis edge = rated(trackOf({line(45.5, 7.5, 46.0, 8.0, 500)}));
    EXPECT_EQ(edge.elevationOrigin, ElevationOrigin::TerrainModel);

    const Surface own = [](double, double) -> std::optional<double> { return 700; };
    const Analysis mixed = rated(
        trackOf({line(45.90, 7.5, 45.95, 7.5, 500), line(46.10, 7.5, 46.15, 7.5, 500, &own)}));
    EXPECT_EQ(mixed.elevationOrigin, ElevationOrigin::Mixed);
    EXPECT_FALSE(mixed.indexIsLowerBound);
}

// Over the sea the tiles hold 0: by the index's own rule that is no elevation, and the
// segment keeps what it had.
TEST_F(TerrainFolder, TakesNoHeightsThatTheIndexWouldNotCount)
{
    tile({45, 7}, 1201, [](double, double) -> std::optional<double> { return 0.0; });
    Track track = trackOf({line(45.2, 7.2, 45.3, 7.2, 100)});
    EXPECT_EQ(applyTerrainModel(track, tiles(), TerrainUse::Always), 0u);
    EXPECT_EQ(track.segments[0].elevationSource, ElevationSource::Track);
    EXPECT_FALSE(track.segments[0].points[0].elevation);
}

TEST(TerrainUses, AreNamedAsTheOptionSaysThem)
{
    EXPECT_EQ(terrainUseFromKey("missing"), TerrainUse::Missing);
    EXPECT_EQ(terrainUseFromKey("always"), TerrainUse::Always);
    EXPECT_FALSE(terrainUseFromKey("Always"));
    EXPECT_FALSE(terrainUseFromKey(""));
    EXPECT_STREQ(terrainUseKey(TerrainUse::Always), "always");
}

} // namespace
