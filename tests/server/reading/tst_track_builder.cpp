// SPDX-License-Identifier: MIT
// What the readers keep of a point: a valid position, and its elevation only where it is
// plausible, in every format alike.

#include "great_circle.h"
#include "read_track.h"
#include "scratch_file.h"
#include "track_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace torvel;

namespace {

TEST(TrackBuilder, keepsPlausibleElevationsOnly)
{
    // Both bounds are inclusive: the constants themselves pass, while a tenth of a metre past
    // either fails, as do values near the double limits.
    for (double kept : {kLowestElevationM, 0.0, 8849.0, kHighestElevationM})
        EXPECT_TRUE(isPlausibleElevation(kept)) << kept;
    for (double dropped : {kLowestElevationM - 0.1, kHighestElevationM + 0.1, 1e308, -1e308})
        EXPECT_FALSE(isPlausibleElevation(dropped)) << dropped;

    ReadLimits limits;
    TrackBuilder builder(limits);
    TrackPoint point;
    point.latitude = 42;
    point.longitude = 1;
    // An implausible elevation does not cost the point: add still accepts it and clears only its
    // elevation to nullopt.
    point.elevation = 1e308;
    point.time = 5;
    ASSERT_TRUE(builder.add(point));
    const std::vector<TrackSegment> segments = builder.takeSegments();
    // at() throws instead of reading past the end if the builder made no segment.
    const TrackPoint &kept = segments.at(0).points.at(0);
    EXPECT_FALSE(kept.elevation);
    EXPECT_EQ(kept.time, 5) << "the rest of the point stays";
}

TEST(TrackBuilder, keepsNoPointPastTheLengthLimit)
{
    ReadLimits limits;
    // 0.01 degree of latitude is about 1.11 km, so one leg fits under 2 km but a second would
    // bring the total to about 2.22 km.
    limits.maxLengthKm = 2; // the points are some 1.1 km apart
    TrackBuilder builder(limits);
    ASSERT_TRUE(builder.add({42.0, 1.0, std::nullopt, std::nullopt}));
    ASSERT_TRUE(builder.add({42.01, 1.0, std::nullopt, std::nullopt}));
    // The point that would cross the limit is refused, not trimmed: add returns false, limitError
    // reports TooLong and the count stays at 2.
    EXPECT_FALSE(builder.add({42.02, 1.0, std::nullopt, std::nullopt}));
    EXPECT_EQ(builder.limitError().kind, ReadError::Kind::TooLong);
    EXPECT_EQ(builder.pointCount(), 2u);
    const std::vector<TrackSegment> segments = builder.takeSegments();
    ASSERT_EQ(segments.at(0).points.size(), 2u);
    // The length is exactly the first leg's haversine, so nothing of the refused point was added.
    EXPECT_EQ(segments[0].points.lengthM(), haversineM(42.0, 1.0, 42.01, 1.0));
}

using test::ScratchFile;

struct ElevationCase
{
    const char *format;
    std::string content;
    std::vector<std::optional<double>> elevations;
};

// Lets gtest print a case as its format name rather than its whole content.
std::ostream &operator<<(std::ostream &out, const ElevationCase &c)
{
    return out << c.format;
}

class ImplausibleElevations : public testing::TestWithParam<ElevationCase>
{
};

// A dropped elevation leaves nullopt at its own index, so the sizes must match and each index is
// checked for presence before its value.
TEST_P(ImplausibleElevations, areMissingWhereTheyStand)
{
    ScratchFile file(GetParam().content);
    ReadResult result = readTrack(file.path());
    ASSERT_TRUE(result.track) << result.error.message;
    std::vector<std::optional<double>> elevations;
    for (const TrackPoint &p : result.track->segments.at(0).points)
        elevations.push_back(p.elevation);
    ASSERT_EQ(elevations.size(), GetParam().elevations.size());
    for (std::size_t i = 0; i < elevations.size(); ++i) {
        ASSERT_EQ(elevations[i].has_value(), GetParam().elevations[i].has_value()) << i;
        if (elevations[i]) {
            EXPECT_NEAR(*elevations[i], *GetParam().elevations[i], 1e-9) << i;
        }
    }
}

// Builds one GPX segment with a point at 42, 1 for each elevation text, spliced in verbatim.
std::string gpx(const std::vector<const char *> &elevations)
{
    std::string text = "<gpx><trk><trkseg>";
    for (const char *e : elevations)
        text += std::string("<trkpt lat=\"42\" lon=\"1\"><ele>") + e + "</ele></trkpt>";
    return text + "</trkseg></trk></gpx>";
}

std::string tcx(const std::vector<const char *> &elevations)
{
    std::string text = "<TrainingCenterDatabase><Courses><Course><Track>";
    for (const char *e : elevations)
        text += std::string("<Trackpoint><Position><LatitudeDegrees>42</LatitudeDegrees>"
                            "<LongitudeDegrees>1</LongitudeDegrees></Position><AltitudeMeters>")
            + e + "</AltitudeMeters></Trackpoint>";
    return text + "</Track></Course></Courses></TrainingCenterDatabase>";
}

// The header declares feet, so the reader must convert before the plausibility check. Each point
// line holds latitude, longitude, a 0 and then the altitude text.
std::string plt(const std::vector<const char *> &feet)
{
    std::string text = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in "
                       "Feet\r\nReserved 3\r\n0,2,255,Alturas,0,0\r\n0\r\n";
    for (const char *f : feet)
        text += std::string("42,1,0,") + f + ",0,,\r\n";
    return text;
}

// Each T line carries the position, date and time, and the elevation text in the next-to-last
// field.
std::string trk(const std::vector<const char *> &elevations)
{
    std::string text = "G  WGS 84\nU  1\n";
    for (const char *e : elevations)
        text += std::string("T  A 42ºN 1ºE 14-JUN-26 07:30:00 s ") + e + " 0.0\n";
    return text;
}

// Each pair straddles a bound: -500 and 9000 are kept, a tenth past either is dropped, and so are
// the values near the double limits. kKept lines up with it by index.
const std::vector<const char *> kMetres = {"-500", "-500.1", "9000", "9000.1", "1e308", "-1e308"};
const std::vector<std::optional<double>> kKept
    = {-500.0, std::nullopt, 9000.0, std::nullopt, std::nullopt, std::nullopt};

// Every format keeps all six points and loses only the implausible elevations, so one pattern
// serves for all; PLT feet become metres at 0.3048 each.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImplausibleElevations,
    testing::Values(ElevationCase {"gpx", gpx(kMetres), kKept},
                    ElevationCase {"tcx", tcx(kMetres), kKept},
                    ElevationCase {"trk", trk(kMetres), kKept},
                    // Feet: 1640 ft is 499.87 m, 1641 ft 500.18 m; 29527 ft 8999.83 m.
                    ElevationCase {"plt",
                                   plt({"-1640", "-1641", "29527", "29528", "1e308", "-1e308"}),
                                   {-1640 * 0.3048, std::nullopt, 29527 * 0.3048, std::nullopt,
                                    std::nullopt, std::nullopt}}));

} // namespace
