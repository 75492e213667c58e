// SPDX-License-Identifier: MIT
// Each reader on small fixture files, one row per format variant, the expected track beside it.

#include "read_track.h"
#include "scratch_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace torvel;

namespace {

struct ExpectedPoint
{
    double latitude;
    double longitude;
    std::optional<double> elevation;
    std::optional<double> time;
};

struct ReaderCase
{
    const char *fixture;
    const char *hint;
    TrackFormat format;
    const char *name;
    std::vector<std::size_t> segmentSizes;
    ExpectedPoint first;
    ExpectedPoint last;
};

std::ostream &operator<<(std::ostream &out, const ReaderCase &c)
{
    return out << c.fixture << " as " << c.hint;
}

constexpr double kT0730 = 1781422200; // 2026-06-14T07:30:00Z

const ReaderCase kCases[] = {
    {"gpx11_namespaced.gpx",
     "a.gpx",
     TrackFormat::Gpx,
     "Peña & Collado é",
     {2, 1},
     {42.6, 0.55, 1200.5, kT0730},
     {42.602, 0.552, 1220, kT0730 + 120}},
    {"gpx10_plain.gpx",
     "a.gpx",
     TrackFormat::Gpx,
     "Ruta del Ibón",
     {3},
     {-33.5, -70.25, 500, std::nullopt},
     {-33.502, -70.252, 510, 1767323045}},
    {"gpx_prefixed.gpx",
     "",
     TrackFormat::Gpx,
     "Prefijo",
     {2},
     {45, 7, 200, std::nullopt},
     {45.001, 7, 201, std::nullopt}},
    {"gpx_routes.gpx",
     "r.gpx",
     TrackFormat::Gpx,
     "Ruta uno",
     {2, 1},
     {40.1, -3.1, 650, std::nullopt},
     {40.3, -3.3, std::nullopt, std::nullopt}},
    {"gpx_track_and_route.gpx",
     "",
     TrackFormat::Gpx,
     "", // nothing to name it after: neither the track nor the upload has a name
     {1},
     {41, 2, std::nullopt, std::nullopt},
     {41, 2, std::nullopt, std::nullopt}},
    {"gpx_bad_positions.gpx",
     "",
     TrackFormat::Gpx,
     "Malos",
     {1},
     {-90, 180, std::nullopt, std::nullopt},
     {-90, 180, std::nullopt, std::nullopt}},
    // The content decides; a misleading file name changes nothing.
    {"gpx_prefixed.gpx",
     "ruta.plt",
     TrackFormat::Gpx,
     "Prefijo",
     {2},
     {45, 7, 200, std::nullopt},
     {45.001, 7, 201, std::nullopt}},
    // Its two Laps are one walk.
    {"activity.tcx",
     "activity.tcx",
     TrackFormat::Tcx,
     "Actividad del 14/06/2026 07:30 (UTC)",
     {3},
     {42.6, 0.55, 1200, kT0730},
     {42.602, 0.552, 1210.5, kT0730 + 60}},
    {"course.crs",
     "course.crs",
     TrackFormat::Crs,
     "Vuelta al Pic",
     {2},
     {42.6, 0.55, 1200, kT0730},
     {42.602, 0.551, 1250, kT0730 + 600}},
    // A .tcx file may hold a course: its name says TCX, and the content fits it.
    {"course_named.tcx",
     "course_named.tcx",
     TrackFormat::Tcx,
     "Vuelta al Pic",
     {2},
     {42.6, 0.55, 1200, kT0730},
     {42.602, 0.551, 1250, kT0730 + 600}},
    {"both.tcx",
     "both.tcx",
     TrackFormat::Tcx,
     "curso",
     {1, 1},
     {1, 2, std::nullopt, std::nullopt},
     {3, 4, std::nullopt, std::nullopt}},
    {"both.tcx",
     "C:\\Rutas\\BOTH.CRS",
     TrackFormat::Crs,
     "curso",
     {1, 1},
     {1, 2, std::nullopt, std::nullopt},
     {3, 4, std::nullopt, std::nullopt}},
    {"track_crlf.plt",
     "t.plt",
     TrackFormat::Plt,
     "Peña Blanca €",
     {2, 2},
     {42.6, 0.55, 3935 * 0.3048, kT0730},
     {42.603, 0.553, 4010.5 * 0.3048, 1781422320.96}},
    {"track_lf.plt",
     "t.gpx",
     TrackFormat::Plt,
     "Sin segmentos",
     {2},
     {-12.5, -77.25, 30.48, 1781438400},
     {-12.501, -77.251, std::nullopt, std::nullopt}},
    // NaN, out of range and overflowing coordinates are dropped; a dropped point with code 1
    // still starts a segment at the next kept one.
    {"plt_invalid_positions.plt",
     "",
     TrackFormat::Plt,
     "Posiciones",
     {1, 1},
     {10, 20, 100 * 0.3048, std::nullopt},
     {11, 21, std::nullopt, std::nullopt}},
    {"trk_invalid_positions.trk",
     "",
     TrackFormat::Trk,
     "Posiciones",
     {1},
     {10, 20, 7, kT0730},
     {10, 20, 7, kT0730}},
    {"latlon_cp1252.trk",
     "t.trk",
     TrackFormat::Trk,
     "Collado de Sás",
     {3},
     {42.6, 0.55, 1200, kT0730},
     {-33.6, -70.3, 5, std::nullopt}},
    {"latlon_utf8.trk",
     "t.trk",
     TrackFormat::Trk,
     "Ibón de Bachimaña",
     {2},
     {42.6, 0.55, 1200, kT0730},
     {42.601, 0.551, 1205, kT0730 + 60}},
    {"utm.trk",
     "t.trk",
     TrackFormat::Trk,
     "En UTM",
     {2},
     {42.6, 0.55, 1200, kT0730},
     {-33.5, -70.25, 1300, kT0730 + 60}},
    // A timer stop and start cut it; a record without a position is skipped; altitudes
    // first, enhanced altitudes later; developer fields passed over.
    {"fit_activity.fit",
     "C:\\Relojes\\Paseo.fit",
     TrackFormat::Fit,
     "Paseo",
     {5, 3},
     {42.6, 0.55, 1200, kT0730},
     {42.6072, 0.5505487, 1238, kT0730 + 360}},
    {"fit_course.fit",
     "x.fit",
     TrackFormat::Fit,
     "Vuelta al Pic",
     {5},
     {42.6, 0.55, 1200, kT0730},
     {42.6036, 0.5511663, 1225, kT0730 + 180}},
    // Two files one after the other: each a segment.
    {"fit_chained.fit",
     "",
     TrackFormat::Fit,
     "",
     {3, 2},
     {42.6, 0.55, 1200, kT0730},
     {42.6036, 0.5511663, 1225, kT0730 + 180}},
    // Big-endian definitions, compressed timestamps (one past a 32 s roll-over), developer
    // fields, an invalid altitude, a record without a position.
    {"fit_compressed_big_endian.fit",
     "compressed.fit",
     TrackFormat::Fit,
     "compressed",
     {4},
     {42.6, 0.55, 1200, kT0730 + 4},
     {42.603, 0.553, 1230, kT0730 + 34}},
    // Cut inside its sixth record: five whole ones are kept.
    {"fit_cut_short.fit",
     "",
     TrackFormat::Fit,
     "",
     {5},
     {42.6, 0.55, 1200, kT0730},
     {42.6036, 0.5511663, 1225, kT0730 + 180}},
    // A CRC that does not match: the whole records with points read before it are kept.
    {"fit_bad_crc.fit",
     "",
     TrackFormat::Fit,
     "",
     {4},
     {42.6, 0.55, 1200, kT0730},
     {42.6027, 0.55 + 0.0012 * 0.8414709848078965, 1218, kT0730 + 135}},
    {"same_route.fit.gz",
     "same_route.fit.gz",
     TrackFormat::Fit,
     "same_route",
     {14},
     {42.6, 0.55, 1200, kT0730},
     {42.6117, 0.55 + 0.0012 * -0.9290145012707619, 1210, kT0730 + 585}},
    // A place and an area beside two lines, which keep their altitudes although the second
    // is clamped to the ground; blanks inside a tuple.
    {"kml_two_linestrings.kml",
     "",
     TrackFormat::Kml,
     "Dos tramos",
     {3, 2},
     {42.6, 0.55, 1200, std::nullopt},
     {42.611, 0.561, 1305, std::nullopt}},
    {"kml_two_linestrings.kml.gz",
     "",
     TrackFormat::Kml,
     "Dos tramos",
     {3, 2},
     {42.6, 0.55, 1200, std::nullopt},
     {42.611, 0.561, 1305, std::nullopt}},
    // A gx:MultiTrack of two gx:Tracks; the second has fewer times than positions.
    {"kml_gx_track.kml",
     "",
     TrackFormat::Kml,
     "Paseo grabado",
     {3, 2},
     {42.6, 0.55, 1200, kT0730},
     {42.604, 0.554, 1225, std::nullopt}},
    // Clamped to the ground with every altitude 0: no altitudes at all.
    {"kml_clamp_zeros.kml",
     "",
     TrackFormat::Kml,
     "Sin altitudes",
     {3},
     {40.4, -3.7, std::nullopt, std::nullopt},
     {40.402, -3.702, std::nullopt, std::nullopt}},
    // No doc.kml: its first .kml entry, after a picture.
    {"kmz_first_kml.kmz",
     "",
     TrackFormat::Kmz,
     "Dos tramos",
     {3, 2},
     {42.6, 0.55, 1200, std::nullopt},
     {42.611, 0.561, 1305, std::nullopt}},
    // Properties after the geometry, times per line, a Point and a Polygon beside.
    {"geojson_multiline.geojson",
     "",
     TrackFormat::GeoJson,
     "Dos líneas",
     {2, 3},
     {42.6, 0.55, 1200, kT0730},
     {42.612, 0.562, 1310, kT0730 + 720}},
    {"geojson_multiline.geojson.gz",
     "lineas.geojson.gz",
     TrackFormat::GeoJson,
     "Dos líneas",
     {2, 3},
     {42.6, 0.55, 1200, kT0730},
     {42.612, 0.562, 1310, kT0730 + 720}},
    // Places all around their line: the route is the line alone.
    {"kml_places.kml",
     "",
     TrackFormat::Kml,
     "Ruta",
     {3},
     {42.6, 0.55, 1200, std::nullopt},
     {42.602, 0.552, 1220, std::nullopt}},
    {"geojson_places.geojson",
     "",
     TrackFormat::GeoJson,
     "Ruta",
     {3},
     {42.6, 0.55, 1200, std::nullopt},
     {42.602, 0.552, 1220, std::nullopt}},
    {"geojson_bare_linestring.geojson",
     "/home/ana/Cerro.geojson",
     TrackFormat::GeoJson,
     "Cerro",
     {3},
     {-33.5, -70.25, std::nullopt, std::nullopt},
     {-33.502, -70.252, std::nullopt, std::nullopt}},
};

void expectPoint(const TrackPoint &actual, const ExpectedPoint &expected)
{
    // 1e-7 degrees is about a centimetre; UTM positions are written to the millimetre.
    EXPECT_NEAR(actual.latitude, expected.latitude, 1e-7);
    EXPECT_NEAR(actual.longitude, expected.longitude, 1e-7);
    ASSERT_EQ(actual.elevation.has_value(), expected.elevation.has_value());
    if (expected.elevation) {
        EXPECT_NEAR(*actual.elevation, *expected.elevation, 1e-9);
    }
    ASSERT_EQ(actual.time.has_value(), expected.time.has_value());
    if (expected.time) {
        EXPECT_NEAR(*actual.time, *expected.time, 1e-3);
    }
}

std::string fixture(const char *name)
{
    return std::string(TORVEL_READING_FIXTURES) + "/" + name;
}

class TrackReaders : public testing::TestWithParam<ReaderCase>
{
};

TEST_P(TrackReaders, readsTheExpectedTrack)
{
    const ReaderCase &c = GetParam();
    ReadResult result = readTrack(fixture(c.fixture), c.hint);
    ASSERT_EQ(result.error.kind, ReadError::Kind::None) << result.error.message;
    ASSERT_TRUE(result.track);
    const Track &track = *result.track;
    EXPECT_EQ(track.format, c.format);
    EXPECT_EQ(track.name, c.name);
    std::vector<std::size_t> sizes;
    for (const TrackSegment &s : track.segments)
        sizes.push_back(s.points.size());
    ASSERT_EQ(sizes, c.segmentSizes);
    {
        SCOPED_TRACE("first point");
        expectPoint(track.segments.front().points.front(), c.first);
    }
    {
        SCOPED_TRACE("last point");
        expectPoint(track.segments.back().points.back(), c.last);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TrackReaders, testing::ValuesIn(kCases));

TEST(TrackReaders, compeGpsSouthWestAndNoTimeStamps)
{
    ReadResult result = readTrack(fixture("latlon_cp1252.trk"));
    ASSERT_TRUE(result.track) << result.error.message;
    const TrackPoint &p = result.track->segments.at(0).points.at(1);
    expectPoint(p, {-33.5, -70.25, 1210.5, std::nullopt});
}

// The points between the ends: a FIT record without a position is no point; a compressed
// time that wraps past the 32 s of its offset; an invalid FIT altitude; a KML time with a
// fraction and one with an offset.
TEST(TrackReaders, middlePointsOfTheNewFormats)
{
    ReadResult fit = readTrack(fixture("fit_compressed_big_endian.fit"));
    ASSERT_TRUE(fit.track) << fit.error.message;
    const auto &compressed = fit.track->segments.at(0).points;
    expectPoint(compressed.at(1), {42.601, 0.551, 1210, kT0730 + 6});
    expectPoint(compressed.at(2), {42.602, 0.552, std::nullopt, kT0730 + 12});
    ReadResult activity = readTrack(fixture("fit_activity.fit"));
    ASSERT_TRUE(activity.track) << activity.error.message;
    expectPoint(activity.track->segments.at(0).points.at(4),
                {42.6045, 0.55 + 0.0012 * 0.9954079577517649, 1230, kT0730 + 225});
    ReadResult kml = readTrack(fixture("kml_gx_track.kml"));
    ASSERT_TRUE(kml.track) << kml.error.message;
    expectPoint(kml.track->segments.at(0).points.at(2), {42.602, 0.552, 1210, kT0730 + 60.5});
    expectPoint(kml.track->segments.at(1).points.at(0), {42.603, 0.553, 1220, kT0730 + 600 - 7200});
}

// What Windows programs put before a text file's first byte is no part of it.
TEST(TrackReaders, byteOrderMarkBeforeKmlOrGeoJson)
{
    const std::string bom = "\xEF\xBB\xBF";
    test::ScratchFile kml(bom
                          + "<kml><Placemark><LineString><coordinates>2,1 3,4</coordinates>"
                            "</LineString></Placemark></kml>");
    test::ScratchFile json(bom + "\n{\"type\": \"LineString\", \"coordinates\": [[2, 1], [3, 4]]}");
    for (const auto *file : {&kml, &json}) {
        const ReadResult result = readTrack(file->path());
        ASSERT_TRUE(result.track) << result.error.message;
        expectPoint(result.track->segments.at(0).points.at(1), {4, 3, std::nullopt, std::nullopt});
    }
}

TEST(TrackReaders, gpxMiddlePointKeepsFractionsAndMissingElevation)
{
    ReadResult result = readTrack(fixture("gpx11_namespaced.gpx"));
    ASSERT_TRUE(result.track) << result.error.message;
    expectPoint(result.track->segments.at(0).points.at(1), {42.601, 0.551, 1210, kT0730 + 60.5});
    ReadResult plain = readTrack(fixture("gpx10_plain.gpx"));
    ASSERT_TRUE(plain.track) << plain.error.message;
    expectPoint(plain.track->segments.at(0).points.at(1),
                {-33.501, -70.251, std::nullopt, std::nullopt});
}

} // namespace
