// SPDX-License-Identifier: MIT
// Heights from the terrain model for a route of N points without heights that wanders over
// four tiles (2 × 2 around 46° N 8° E): the time of applyTerrainModel with the tiles still to
// read and with them held, the time of analyseTrack after it, the model's share of the two,
// and the resident memory before and with the cache (bounded to those four) full. Tiles of both
// resolutions, written by the benchmark into a temporary folder. Usage: bench_terrain [points]
// [runs]

#include "analysis.h"
#include "apply_terrain.h"
#include "hgt_tile.h"
#include "test_tiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin)
{
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// VmRSS of this process in MiB.
double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    }
    return 0;
}

// Hills of several sizes, 300 to 2700 m high.
std::optional<double> hills(double lat, double lon)
{
    return 1500 + 800 * std::sin(lat * 9) * std::cos(lon * 7) + 250 * std::sin(lat * 61 + lon * 43)
        + 60 * std::cos(lat * 311 - lon * 257);
}

// Back and forth across the four tiles, a point about every 5 m, without heights.
torvel::Track wanderingRoute(long points)
{
    torvel::Track track;
    torvel::TrackSegment segment;
    segment.points.reserve(std::size_t(points));
    const double step = 5 / torvel::test::metresPerDegree(); // degrees of latitude
    const long perLeg = 6000; // 30 km north or south across 46° N, then a leg further east
    for (long i = 0; i < points; ++i) {
        const long leg = i / perLeg, along = i % perLeg;
        torvel::TrackPoint p;
        p.latitude = 45.86 + double(leg % 2 ? perLeg - along : along) * step;
        p.longitude = 7.6 + 0.05 * double(leg) + 0.02 * std::sin(double(along) / 900);
        segment.points.push_back(p);
    }
    track.segments.push_back(std::move(segment));
    return track;
}

void run(int side, long points, int runs)
{
    const auto dir = std::filesystem::temp_directory_path()
        / ("torvel_bench_terrain_" + std::to_string(side) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int south : {45, 46})
        for (int west : {7, 8})
            torvel::test::writeTile(dir, {south, west}, side, hills);
    const torvel::Track route = wanderingRoute(points);

    const double before = residentMiB();
    // Bound to the route's four tiles, so that the cache is full once they are read.
    torvel::TileCache tiles(dir, 4);
    torvel::Track first = route;
    auto begin = Clock::now();
    torvel::applyTerrainModel(first, tiles, torvel::TerrainUse::Missing);
    const double cold = secondsSince(begin);
    const double full = residentMiB();

    std::vector<double> warm, analysis;
    for (int r = 0; r < runs; ++r) {
        torvel::Track track = route;
        begin = Clock::now();
        torvel::applyTerrainModel(track, tiles, torvel::TerrainUse::Missing);
        warm.push_back(secondsSince(begin));
        begin = Clock::now();
        const torvel::Analysis a = torvel::analyseTrack(track);
        analysis.push_back(secondsSince(begin));
        if (r == 0)
            std::printf("  route: %.1f km, ascent %.0f m, source %s\n", a.distanceM / 1000,
                        a.ascentM.value_or(-1), torvel::elevationOriginKey(a.elevationOrigin));
    }
    std::sort(warm.begin(), warm.end());
    std::sort(analysis.begin(), analysis.end());
    const double w = warm[warm.size() / 2], an = analysis[analysis.size() / 2];
    const double tileMiB = double(torvel::HgtTile::bytesForSide(side)) / (1 << 20);
    std::printf("  %d arc-second tiles (%d x %d, %.1f MiB each), %ld points, median of %d runs\n",
                3600 / (side - 1), side, side, tileMiB, points, runs);
    std::printf("  terrain model, tiles to read: %.3f s (%zu tiles read)\n", cold,
                tiles.tilesRead());
    std::printf("  terrain model, tiles held:    %.3f s\n", w);
    std::printf("  analyseTrack after it:        %.3f s\n", an);
    std::printf("  model's share of the analysis: %.1f %% held, %.1f %% with the reading\n",
                100 * w / (w + an), 100 * cold / (cold + an));
    std::printf("  resident memory: %.0f MiB before, %.0f MiB with the cache full (%zu of 4 "
                "tiles, %.0f MiB of samples; the default bound of 64 would hold %.0f MiB)\n",
                before, full, tiles.heldTiles(), tileMiB * double(tiles.heldTiles()),
                tileMiB * double(torvel::kDefaultTerrainCacheTiles));
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char **argv)
{
    const long points = argc > 1 ? std::atol(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    for (int side : {torvel::kHgtSide3ArcSeconds, torvel::kHgtSide1ArcSecond})
        run(side, points, runs);
    return 0;
}
