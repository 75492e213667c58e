// SPDX-License-Identifier: MIT
// The sample route in its five formats reads the same and rates the same.

#include "analysis.h"
#include "read_track.h"

#include <gtest/gtest.h>

#include <string>

using namespace torvel;

namespace {

struct SampleCase
{
    const char *file;
    TrackFormat format;
    const char *name;
};

std::ostream &operator<<(std::ostream &out, const SampleCase &c)
{
    return out << c.file;
}

Analysis analyseSample(const char *file)
{
    ReadResult result = readTrack(std::string(TORVEL_SAMPLES) + "/" + file, file);
    EXPECT_TRUE(result.track) << file << ": " << result.error.message;
    return result.track ? analyseTrack(*result.track) : Analysis();
}

class Samples : public testing::TestWithParam<SampleCase>
{
};

TEST_P(Samples, agreeWithTheGpx)
{
    static const Analysis gpx = analyseSample("vuelta.gpx");
    const SampleCase &c = GetParam();
    Analysis a = analyseSample(c.file);
    EXPECT_EQ(a.format, c.format);
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.points, 381u);
    EXPECT_EQ(a.segments, 1u);
    EXPECT_GT(a.distanceM, 8000);
    EXPECT_LT(a.distanceM, 15000);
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

} // namespace
