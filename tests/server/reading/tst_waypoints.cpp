// SPDX-License-Identifier: MIT
// The waypoints a file marks beside its track (a GPX wpt, a KML Placemark's Point, a GeoJSON
// Point or MultiPoint feature): what is kept of each, and how many.

#include "read_track.h"
#include "scratch_file.h"
#include "waypoint_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

struct ExpectedWaypoint
{
    const char *name;
    double latitude;
    double longitude;
    std::optional<double> elevation;
};

struct KeptCase
{
    const char *fixture;
    std::vector<ExpectedWaypoint> waypoints;
};

std::ostream &operator<<(std::ostream &out, const KeptCase &c)
{
    return out << c.fixture;
}

class WaypointsKept : public testing::TestWithParam<KeptCase>
{
};

// Each reader's places as waypoints, in the file's order; the route beside them is the track
// readers' table's (tst_track_readers).
TEST_P(WaypointsKept, areThoseOfTheFile)
{
    const KeptCase &c = GetParam();
    const ReadResult result
        = readTrack(std::string(TORVEL_READING_FIXTURES) + "/" + c.fixture, c.fixture);
    ASSERT_TRUE(result.track) << result.error.message;
    const std::vector<Waypoint> &kept = result.track->waypoints;
    ASSERT_EQ(kept.size(), c.waypoints.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const ExpectedWaypoint &expected = c.waypoints[i];
        EXPECT_EQ(kept[i].name, expected.name) << i;
        EXPECT_NEAR(kept[i].latitude, expected.latitude, 1e-9) << i;
        EXPECT_NEAR(kept[i].longitude, expected.longitude, 1e-9) << i;
        EXPECT_EQ(kept[i].elevation, expected.elevation) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, WaypointsKept,
    testing::Values(
        KeptCase {"gpx11_namespaced.gpx", {{"Fuente", 10, 10, std::nullopt}}},
        KeptCase {"same_route.gpx", {}},
        // Named before or after its Point, a tuple past the first left out, 0 kept only
        // where it is no ground placeholder, a MultiGeometry's two under one name, a Point
        // off the globe left out.
        KeptCase {"kml_places.kml",
                  {{"Fuente del Pino", 42.6005, 0.5505, 1201},
                   {"Collado de Sant Joan", 42.601, 0.551, 0},
                   {"Aparcamiento", 42.602, 0.552, std::nullopt},
                   {"Dos fuentes", 42.603, 0.553, std::nullopt},
                   {"Dos fuentes", 42.604, 0.554, 1230}}},
        KeptCase {"kml_two_linestrings.kml", {{"Aparcamiento", 42.5, 0.5, std::nullopt}}},
        KeptCase {"kmz_first_kml.kmz", {{"Aparcamiento", 42.5, 0.5, std::nullopt}}},
        KeptCase {"kml_gx_track.kml", {}},
        // The name before the title, a MultiPoint's places under one title, an implausible
        // elevation dropped, a GeometryCollection's Point beside its line, no name at all.
        KeptCase {"geojson_places.geojson",
                  {{"Fuente del Pino", 42.6005, 0.5505, 1201},
                   {"Collados", 42.601, 0.551, std::nullopt},
                   {"Collados", 42.602, 0.552, std::nullopt},
                   {"Ruta", 42.603, 0.553, 1225},
                   {"", 42.604, 0.554, std::nullopt}}},
        KeptCase {"geojson_multiline.geojson.gz", {{"Fuente", 42.5, 0.5, 1000}}},
        KeptCase {"geojson_bare_linestring.geojson", {}}));

// A Point's text is read in slices until its first tuple ends: one across a slice's end is
// read whole, and the many tuples after it are passed over.
TEST(Waypoints, aKmlPointIsItsFirstTupleWhereverItLies)
{
    std::string tuples;
    for (int i = 0; i < 100'000; ++i)
        tuples += " 2,43";
    const test::ScratchFile file(
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><name>Fuente</name><Point>"
        "<coordinates>"
            + std::string(250, ' ') + "1.0005,42.0005,1201" + tuples
            + "</coordinates></Point></Placemark><Placemark><LineString><coordinates>1,42 "
              "1,42.001</coordinates></LineString></Placemark></kml>",
        ".kml");
    const ReadResult result = readTrack(file.path(), "");
    ASSERT_TRUE(result.track) << result.error.message;
    ASSERT_EQ(result.track->waypoints.size(), 1u);
    const Waypoint &w = result.track->waypoints[0];
    EXPECT_EQ(w.name, "Fuente");
    EXPECT_DOUBLE_EQ(w.latitude, 42.0005);
    EXPECT_DOUBLE_EQ(w.longitude, 1.0005);
    EXPECT_EQ(w.elevation, 1201);
}

// A file of count places, the i-th at latitude 42 + i / 1000, beside a line.
struct PlacesFile
{
    const char *label;
    const char *extension;
    std::string (*write)(std::size_t count);
};

std::ostream &operator<<(std::ostream &out, const PlacesFile &c)
{
    return out << c.label;
}

std::string latitude(std::size_t i)
{
    return std::to_string(42 + double(i) / 1000);
}

const char *const kKmlLine = "<Placemark><LineString><coordinates>1,42 1,42.001</coordinates>"
                             "</LineString></Placemark>";
const char *const kGeoJsonLine = R"({"type": "Feature", "geometry": {"type": "LineString", )"
                                 R"("coordinates": [[1, 42], [1, 42.001]]}})";

std::string kml(const std::string &placemarks)
{
    return "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + placemarks + kKmlLine
        + "</Document></kml>";
}

std::string geoJson(const std::string &features)
{
    return R"({"type": "FeatureCollection", "features": [)" + features + kGeoJsonLine + "]}";
}

std::string gpxWaypoints(std::size_t count)
{
    std::string body;
    for (std::size_t i = 0; i < count; ++i)
        body += "<wpt lat=\"" + latitude(i) + "\" lon=\"1\"/>";
    return "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">" + body + kTrack
        + "</gpx>";
}

std::string kmlPlacemarks(std::size_t count)
{
    std::string body;
    for (std::size_t i = 0; i < count; ++i)
        body += "<Placemark><Point><coordinates>1," + latitude(i)
            + "</coordinates></Point></Placemark>";
    return kml(body);
}

// One Placemark holds them all until its name comes.
std::string kmlMultiGeometry(std::size_t count)
{
    std::string body;
    for (std::size_t i = 0; i < count; ++i)
        body += "<Point><coordinates>1," + latitude(i) + "</coordinates></Point>";
    return kml("<Placemark><MultiGeometry>" + body + "</MultiGeometry><name>n</name></Placemark>");
}

std::string geoJsonFeatures(std::size_t count)
{
    std::string body;
    for (std::size_t i = 0; i < count; ++i)
        body += R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, )"
            + latitude(i) + "]}},";
    return geoJson(body);
}

// One MultiPoint, in a GeometryCollection, holds them all until its Feature ends.
std::string geoJsonMultiPoint(std::size_t count)
{
    std::string positions;
    for (std::size_t i = 0; i < count; ++i)
        positions += std::string(i > 0 ? "," : "") + "[1, " + latitude(i) + "]";
    return geoJson(R"({"type": "Feature", "geometry": {"type": "GeometryCollection", )"
                   R"("geometries": [{"type": "MultiPoint", "coordinates": [)"
                   + positions + "]}]}},");
}

const PlacesFile kPlacesFiles[] = {{"gpx", ".gpx", gpxWaypoints},
                                   {"kml_placemarks", ".kml", kmlPlacemarks},
                                   {"kml_multigeometry", ".kml", kmlMultiGeometry},
                                   {"geojson_features", ".geojson", geoJsonFeatures},
                                   {"geojson_multipoint", ".geojson", geoJsonMultiPoint}};

class WaypointLimit : public testing::TestWithParam<PlacesFile>
{
};

TEST_P(WaypointLimit, keepsTheFirstUpToItAndLeavesTheRestOut)
{
    ReadLimits limits;
    limits.maxWaypoints = 3;
    for (std::size_t count : {3u, 4u}) {
        const test::ScratchFile file(GetParam().write(count), GetParam().extension);
        const ReadResult result = readTrack(file.path(), "", limits);
        ASSERT_TRUE(result.track) << count << ": " << result.error.message;
        ASSERT_EQ(result.track->waypoints.size(), 3u) << count;
        EXPECT_NEAR(result.track->waypoints.back().latitude, 42.002, 1e-9) << count;
        EXPECT_EQ(result.track->segments.size(), 1u) << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WaypointLimit, testing::ValuesIn(kPlacesFiles),
                         [](const auto &info) { return std::string(info.param.label); });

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
