// SPDX-License-Identifier: MIT
// The sample route in its five formats reads the same and rates the same; the other samples
// rate as they were made to.

#include "analysis.h"
#include "read_track.h"
#include "report_view.h"
#include "walking_time.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

using namespace torvel;

namespace {

// One sample file, the format it must be read as, and the route name it must give.
struct SampleCase
{
    const char *file;
    TrackFormat format;
    const char *name;
};

// Lets gtest print the file name when it reports a failing parameter.
std::ostream &operator<<(std::ostream &out, const SampleCase &c)
{
    return out << c.file;
}

Analysis analyseSample(const char *file)
{
    // Reads from the directory in the TORVEL_SAMPLES macro; the bare file name is passed as the
    // second argument.
    ReadResult result = readTrack(std::string(TORVEL_SAMPLES) + "/" + file, file);
    // EXPECT and not ASSERT: a failed read is recorded, and the empty Analysis returned lets the
    // caller carry on.
    EXPECT_TRUE(result.track) << file << ": " << result.error.message;
    return result.track ? analyseTrack(*result.track) : Analysis();
}

class Samples : public testing::TestWithParam<SampleCase>
{
};

TEST_P(Samples, agreeWithTheGpx)
{
    // Static, so the GPX is read and analysed once for all five parameters and serves as the
    // reference for each.
    static const Analysis gpx = analyseSample("vuelta.gpx");
    const SampleCase &c = GetParam();
    Analysis a = analyseSample(c.file);
    EXPECT_EQ(a.format, c.format);
    EXPECT_EQ(a.name, c.name);
    // Every format must hold the same 381 points in a single segment.
    EXPECT_EQ(a.points, 381u);
    EXPECT_EQ(a.segments, 1u);
    EXPECT_GT(a.distanceM, 8000);
    EXPECT_LT(a.distanceM, 15000);
    // Distance, index, ascent and elapsed time must match the GPX up to rounding; moving time is
    // allowed 60 s.
    EXPECT_NEAR(a.distanceM, gpx.distanceM, 0.5);
    EXPECT_NEAR(a.index, gpx.index, 0.005);
    ASSERT_TRUE(a.ascentM);
    EXPECT_GT(*a.ascentM, 400);
    EXPECT_NEAR(*a.ascentM, *gpx.ascentM, 0.5);
    ASSERT_TRUE(a.elapsedS);
    EXPECT_NEAR(*a.elapsedS, *gpx.elapsedS, 0.5);
    EXPECT_NEAR(*a.movingS, *gpx.movingS, 60);
    EXPECT_LT(*a.movingS, *a.elapsedS);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Samples,
    testing::Values(SampleCase {"vuelta.gpx", TrackFormat::Gpx, "Vuelta al Ibón de Torvel"},
                    SampleCase {"vuelta.plt", TrackFormat::Plt, "Vuelta al Ibón de Torvel"},
                    SampleCase {"vuelta.trk", TrackFormat::Trk, "Vuelta al Ibón de Torvel"},
                    SampleCase {"vuelta.tcx", TrackFormat::Tcx,
                                "Actividad del 14/06/2026 07:30 (UTC)"},
                    SampleCase {"vuelta.crs", TrackFormat::Crs, "Vuelta al Ibón de Torvel"}));

// The other sample routes: one rated route each, as real-looking as a made-up one can be.
TEST(Samples, theLoopOverThreePassesHasThreeClimbsAndEveryFigure)
{
    // A loop over three passes, expected to give three climbs of more than 150 m each.
    const Analysis a = analyseSample("tres-collados.gpx");
    EXPECT_EQ(a.name, "Vuelta de los Tres Collados");
    ASSERT_TRUE(a.details && a.ascentM && a.elapsedS);
    const RouteDetails &d = *a.details;
    ASSERT_EQ(d.climbs.size(), 3u);
    // end holds where the previous climb finished; each climb must start at or after it, so the
    // climbs come in route order and do not overlap.
    double end = 0;
    for (const Climb &c : d.climbs) {
        EXPECT_GE(c.startM, end);
        EXPECT_GT(c.gainM, 150);
        end = c.startM + c.lengthM;
    }
    // The stored level must equal what effortLevel computes from the stored estimate.
    EXPECT_EQ(d.effortLevel, effortLevel(d.estimatedTimeS));
    EXPECT_GT(d.estimatedTimeS, 6 * 3600.0);
    ASSERT_TRUE(d.paceVsEstimate);
    // The pace ratio is moving time divided by estimated time.
    EXPECT_NEAR(*d.paceVsEstimate, *a.movingS / d.estimatedTimeS, 1e-12);
    EXPECT_EQ(d.splits.size(), 20u);
    double gain = 0, time = 0;
    for (const Split &s : d.splits) {
        // value_or(NAN) turns a missing gain into NaN, which spoils the whole sum and so fails the
        // check below.
        gain += s.gainM.value_or(NAN);
        time += s.estimatedS;
        EXPECT_TRUE(s.elapsedS);
    }
    // The splits together must add up to the route's ascent and to its estimate.
    EXPECT_NEAR(gain, *a.ascentM, 1e-6);
    EXPECT_NEAR(time, d.estimatedTimeS, 1e-6);
    EXPECT_NEAR(*d.splits.back().elapsedAtEndS, *a.elapsedS, 1e-6) << "the last ends at the finish";
    // A loop: the other way round climbs as much, by other slopes.
    EXPECT_NEAR(*d.reverse.ascentM, *a.ascentM, 10);
    EXPECT_NE(d.reverse.index, a.index);
    EXPECT_TRUE(hasDrawableMap(a));
}

TEST(Samples, twoStagesAreDrawnApartAndCountNoDistanceBetweenThem)
{
    const Analysis a = analyseSample("dos-etapas.gpx");
    EXPECT_EQ(a.segments, 2u);
    ASSERT_TRUE(a.details);
    ASSERT_EQ(a.details->map.segments.size(), 2u);
    // The second stage starts at the route distance where the first one ended, so the gap adds
    // nothing, and its end equals the route's total.
    EXPECT_NEAR(a.details->map.segments[1].front().routeM, a.details->map.segments[0].back().routeM,
                1e-6);
    EXPECT_NEAR(a.details->map.segments[1].back().routeM, a.distanceM, 1e-6);
    EXPECT_LT(a.distanceM, 11500) << "the 2 km ride between the stages does not count";
    EXPECT_EQ(a.details->climbs.size(), 1u) << "the second stage only descends";
}

TEST(Samples, aWalkWithoutAltitudesOrNameIsNamedAfterItsFileAndMapped)
{
    // A PLT file with no altitudes and no name, so the name is taken from the file name without
    // its extension.
    const Analysis a = analyseSample("paseo-sin-altitud.plt");
    EXPECT_EQ(a.name, "paseo-sin-altitud");
    EXPECT_TRUE(a.indexIsLowerBound);
    ASSERT_TRUE(a.details);
    EXPECT_TRUE(a.details->estimatedTimeIsLowerBound);
    // 0.9 s per metre is 900 s per kilometre, 4 km/h; without elevations nothing can be added for
    // climbing, so the estimate is a lower bound.
    EXPECT_NEAR(a.details->estimatedTimeS, a.distanceM * 0.9, 1e-6) << "4 km/h";
    EXPECT_TRUE(a.details->climbs.empty());
    // One split for each started kilometre.
    ASSERT_EQ(a.details->splits.size(), static_cast<std::size_t>(std::ceil(a.distanceM / 1000)))
        << "from the distance alone";
    EXPECT_FALSE(a.details->splits.front().gainM);
    EXPECT_TRUE(a.details->splits.front().elapsedS) << "it has times";
    EXPECT_TRUE(hasDrawableMap(a));
    EXPECT_TRUE(a.movingS);
    EXPECT_FALSE(a.details->paceVsEstimate) << "not against a lower bound";
}

} // namespace
