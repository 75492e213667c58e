// SPDX-License-Identifier: MIT
// The waypoints a GPX file marks beside its track: what is kept of each, and how many.

#include "read_track.h"
#include "scratch_file.h"
#include "waypoint_list.h"

#include <gtest/gtest.h>

#include <string>

using namespace torvel;

namespace {

const char *const kTrack = "<trk><trkseg><trkpt lat=\"42.0\" lon=\"1.0\"/>"
                           "<trkpt lat=\"42.001\" lon=\"1.0\"/></trkseg></trk>";

ReadResult readGpx(const std::string &body, const ReadLimits &limits = {})
{
    const test::ScratchFile file(
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
            + body + "</gpx>\n",
        ".gpx");
    return readTrack(file.path(), "w.gpx", limits);
}

TEST(Waypoints, keepPositionElevationAndOneLineName)
{
    const ReadResult result = readGpx(
        "<wpt lat=\"42.0005\" lon=\"1.0002\"><ele>1201.5</ele><name>Font\n del\tBou  </name>"
        "<time>2026-06-14T07:30:00Z</time></wpt>"
        "<wpt lat=\"91\" lon=\"1\"><name>fuera del mundo</name></wpt>"
        "<wpt lat=\"42.1\" lon=\"1.1\"><ele>1e308</ele></wpt>"
        + std::string(kTrack));
    ASSERT_TRUE(result.track) << result.error.message;
    const auto &waypoints = result.track->waypoints;
    ASSERT_EQ(waypoints.size(), 2u) << "an invalid position is left out";
    EXPECT_DOUBLE_EQ(waypoints[0].latitude, 42.0005);
    EXPECT_DOUBLE_EQ(waypoints[0].longitude, 1.0002);
    EXPECT_EQ(waypoints[0].elevation, 1201.5);
    EXPECT_EQ(waypoints[0].name, "Font del Bou");
    EXPECT_FALSE(waypoints[1].elevation) << "an implausible elevation is dropped";
    EXPECT_EQ(waypoints[1].name, "");
    EXPECT_EQ(result.track->segments.size(), 1u) << "the track is read as ever";
}

TEST(Waypoints, areKeptUpToTheLimitAndTheRestLeftOut)
{
    ReadLimits limits;
    limits.maxWaypoints = 3;
    for (std::size_t count : {3u, 4u}) {
        std::string body;
        for (std::size_t i = 0; i < count; ++i)
            body += "<wpt lat=\"42\" lon=\"1\"><name>" + std::to_string(i) + "</name></wpt>";
        const ReadResult result = readGpx(body + kTrack, limits);
        ASSERT_TRUE(result.track) << count;
        ASSERT_EQ(result.track->waypoints.size(), 3u) << count;
        EXPECT_EQ(result.track->waypoints.back().name, "2");
    }
}

TEST(Waypoints, haveTheirNamesCutOnACharacterBoundary)
{
    // "ñ" takes two bytes: a cut at the limit or one past it must not split it.
    EXPECT_EQ(oneLineName("abñd", 4), "abñ");
    EXPECT_EQ(oneLineName("abñd", 3), "ab");
    EXPECT_EQ(oneLineName("abñd", 5), "abñd");
    EXPECT_EQ(oneLineName("  a \r\n b\x7f", 10), "a b");
    ReadLimits limits;
    limits.maxWaypointNameBytes = 5;
    const ReadResult result = readGpx(
        "<wpt lat=\"42\" lon=\"1\"><name>Collado</name></wpt>" + std::string(kTrack), limits);
    ASSERT_TRUE(result.track);
    EXPECT_EQ(result.track->waypoints.at(0).name, "Colla");
}

TEST(Waypoints, outsideTheGpxElementAreNotWaypoints)
{
    const ReadResult result
        = readGpx("<trk><trkseg><trkpt lat=\"42.0\" lon=\"1.0\"><wpt lat=\"42\" lon=\"1\"/></trkpt>"
                  "<trkpt lat=\"42.001\" lon=\"1.0\"/></trkseg></trk>");
    ASSERT_TRUE(result.track);
    EXPECT_TRUE(result.track->waypoints.empty());
}

} // namespace
