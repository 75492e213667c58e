// SPDX-License-Identifier: MIT
// One made-up route written in every format the service reads (scripts/make-reading-fixtures): each
// file gives the same distance, ascent and index, to the metre. The TCX splits the walk into
// two Laps, which make one segment as they do on the watch.

#include "analysis.h"
#include "read_track.h"

#include <gtest/gtest.h>

#include <string>

using namespace torvel;

namespace {

struct FormatCase
{
    const char *fixture;
    TrackFormat format;
};

std::ostream &operator<<(std::ostream &out, const FormatCase &c)
{
    return out << c.fixture;
}

Analysis analysed(const char *fixture)
{
    const ReadResult read
        = readTrack(std::string(TORVEL_READING_FIXTURES) + "/" + fixture, fixture);
    EXPECT_TRUE(read.track) << fixture << ": " << read.error.message;
    return read.track ? analyseTrack(*read.track) : Analysis();
}

class FormatsAgree : public testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatsAgree, onDistanceAscentAndIndex)
{
    static const Analysis reference = analysed("same_route.gpx");
    ASSERT_GT(reference.distanceM, 1000);
    ASSERT_TRUE(reference.ascentM);
    const FormatCase &c = GetParam();
    const Analysis a = analysed(c.fixture);
    EXPECT_EQ(a.format, c.format);
    EXPECT_EQ(a.points, 14u);
    EXPECT_EQ(a.segments, 1u);
    EXPECT_NEAR(a.distanceM, reference.distanceM, 1.0);
    ASSERT_TRUE(a.ascentM);
    EXPECT_NEAR(*a.ascentM, *reference.ascentM, 1.0);
    EXPECT_NEAR(*a.descentM, *reference.descentM, 1.0);
    // The index counts kilometres of effort: a metre is a thousandth of one.
    EXPECT_NEAR(a.index, reference.index, 0.001);
    // The KMZ draws the route as a line, without times.
    EXPECT_EQ(a.elapsedS.has_value(), c.format != TrackFormat::Kmz);
    if (a.elapsedS && reference.elapsedS) {
        EXPECT_NEAR(*a.elapsedS, *reference.elapsedS, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatsAgree,
                         testing::Values(FormatCase {"same_route.gpx", TrackFormat::Gpx},
                                         FormatCase {"same_route.tcx", TrackFormat::Tcx},
                                         FormatCase {"same_route.crs", TrackFormat::Crs},
                                         FormatCase {"same_route.plt", TrackFormat::Plt},
                                         FormatCase {"same_route.trk", TrackFormat::Trk},
                                         FormatCase {"same_route.fit", TrackFormat::Fit},
                                         FormatCase {"same_route.kml", TrackFormat::Kml},
                                         FormatCase {"same_route.kmz", TrackFormat::Kmz},
                                         FormatCase {"same_route.geojson", TrackFormat::GeoJson},
                                         FormatCase {"same_route.gpx.gz", TrackFormat::Gpx},
                                         FormatCase {"same_route.tcx.gz", TrackFormat::Tcx},
                                         FormatCase {"same_route.fit.gz", TrackFormat::Fit},
                                         FormatCase {"same_route.geojson.gz", TrackFormat::GeoJson},
                                         FormatCase {"same_route.kmz.gz", TrackFormat::Kmz}));

} // namespace
