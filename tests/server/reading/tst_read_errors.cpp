// SPDX-License-Identifier: MIT
// Every way a file can fail to be read: the kind, the line and what the Spanish message names.

#include "read_errors.h"
#include "read_track.h"
#include "scratch_file.h"
#include "xml_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace torvel;

namespace {

using test::ScratchFile;

const std::string kPltHeader = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n"
                               "Altitude is in Feet\r\nReserved 3\r\n0,2,255,Ruta\r\n0\r\n";

const std::string kBillionLaughs = R"(<?xml version="1.0"?>
<!DOCTYPE gpx [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
 <!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">
]>
<gpx><trk><name>&g;</name><trkseg><trkpt lat="1" lon="1"/></trkseg></trk></gpx>
)";

// line is 0 for kinds that carry no position. messageHolds is a substring that must occur in the
// Spanish message, not the whole text.
struct ErrorCase
{
    const char *label;
    std::string content;
    ReadError::Kind kind;
    long line;
    const char *messageHolds;
};

// Lets gtest name a failing parameter by its label.
std::ostream &operator<<(std::ostream &out, const ErrorCase &c)
{
    return out << c.label;
}

const ErrorCase kCases[] = {
    {"empty", "", ReadError::Kind::UnknownFormat, 0, "vacío"},
    {"blanks only", " \r\n\t\n", ReadError::Kind::UnknownFormat, 0, "GPX, TCX, CRS, PLT"},
    {"binary", std::string("\x00\x01\xff\xfe\x89PNG\r\n\x1a\n", 12) + std::string(300, '\x00'),
     ReadError::Kind::UnknownFormat, 0, "TRK (CompeGPS)"},
    {"plain text", "lat,lon\n1,2\n", ReadError::Kind::UnknownFormat, 0, "GPX"},
    {"another XML", "<?xml version=\"1.0\"?>\n<svg><g/></svg>\n", ReadError::Kind::UnknownFormat, 0,
     "GPX"},
    {"malformed GPX",
     "<?xml version=\"1.0\"?>\n<gpx>\n<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\">"
     "</trkseg>\n</gpx>\n",
     ReadError::Kind::MalformedXml, 4, "línea 4 (una etiqueta de cierre que no corresponde"},
    {"truncated TCX", "<TrainingCenterDatabase>\n<Activities>\n<Activity>",
     ReadError::Kind::MalformedXml, 3, "mal formado"},
    {"binary after <", std::string("<\x01\x02\xff\x00garbage", 12), ReadError::Kind::MalformedXml,
     1, "línea 1"},
    {"entity bomb", kBillionLaughs, ReadError::Kind::MalformedXml, 3, "entidades"},
    {"undeclared entity", "<gpx><trk><name>&x;</name></trk></gpx>", ReadError::Kind::MalformedXml,
     1, "línea 1"},
    {"empty GPX root", "<gpx/>", ReadError::Kind::NoPoints, 0, "ningún punto"},
    {"GPX without points", "<gpx version=\"1.1\"><trk><name>Nada</name></trk></gpx>",
     ReadError::Kind::NoPoints, 0, "ningún punto"},
    {"GPX with only invalid positions",
     "<gpx><trk><trkseg><trkpt lat=\"100\" lon=\"1\"/><trkpt lat=\"1\" lon=\"-200\"/></trkseg>"
     "</trk></gpx>",
     ReadError::Kind::NoPoints, 0, "ningún punto"},
    {"TCX without positions",
     "<TrainingCenterDatabase><Activities><Activity><Lap><Track><Trackpoint><Time>"
     "2026-06-14T07:30:00Z</Time></Trackpoint></Track></Lap></Activity></Activities>"
     "</TrainingCenterDatabase>",
     ReadError::Kind::NoPoints, 0, "ningún punto"},
    {"PLT header only", kPltHeader, ReadError::Kind::NoPoints, 0, "ningún punto"},
    {"PLT other datum",
     "OziExplorer Track Point File Version 2.1\r\nEuropean 1950\r\nAltitude is in Feet\r\n",
     ReadError::Kind::OtherDatum, 0, "«European 1950»"},
    {"PLT broken point", kPltHeader + "42.6,0.55,0,100,46187\r\nhola,adios\r\n",
     ReadError::Kind::MalformedText, 8, "línea 8"},
    {"TRK other datum", "G  European 1950 (Spain and Portugal)\nU  1\n",
     ReadError::Kind::OtherDatum, 0, "European 1950 (Spain and Portugal)"},
    {"TRK broken point",
     "G  WGS 84\nU  1\nT  A 42.6ºN 0.55ºE 14-JUN-26 07:30:00 s 1\nT  A 42.6ºQ\n",
     ReadError::Kind::MalformedText, 4, "línea 4"},
    {"TRK broken UTM point", "G  WGS 84\nU  0\nT  A 31Z 1 2 14-JUN-26 07:30:00 s 1\n",
     ReadError::Kind::MalformedText, 3, "UTM"},
    {"TRK without points", "G  WGS 84\nU  1\nt 4294967295|Vacía|-1|-1\n", ReadError::Kind::NoPoints,
     0, "ningún punto"},
    {"TRK endless line", "G  WGS 84\nU  1\nT  " + std::string(std::size_t(200) * 1024, '7'),
     ReadError::Kind::MalformedText, 3, "demasiado larga"},
    {"PLT endless line", kPltHeader + std::string(std::size_t(100) * 1024, '1') + "\r\n",
     ReadError::Kind::MalformedText, 7, "demasiado larga"},
    {"FIT cut in its header", std::string("\x0E\x20\x00\x00\x10\x00\x00\x00.FIT\x00", 13),
     ReadError::Kind::Damaged, 0, "se corta"},
    {"FIT of unknown architecture",
     std::string("\x0C\x20\x00\x00\x06\x00\x00\x00.FIT\x40\x00\x02\x14\x00\x00", 18),
     ReadError::Kind::Damaged, 0, "arquitectura"},
    {"FIT data before its definition",
     std::string("\x0C\x20\x00\x00\x01\x00\x00\x00.FIT\x03\x00\x00", 15), ReadError::Kind::Damaged,
     0, "sin su definición"},
    {"FIT field of no bytes",
     std::string("\x0C\x20\x00\x00\x09\x00\x00\x00.FIT\x40\x00\x00\x14\x00\x01\x00\x00\x86", 21),
     ReadError::Kind::Damaged, 0, "0 bytes"},
    {"FIT record past its stated size",
     std::string("\x0C\x20\x00\x00\x03\x00\x00\x00.FIT\x40\x00\x00\x14\x00\x00", 18),
     ReadError::Kind::Damaged, 0, "pasa del final"},
    {"KML without lines", "<kml><Document><name>Nada</name></Document></kml>",
     ReadError::Kind::NoPoints, 0, "ningún punto"},
    {"KML of places",
     "<kml><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></kml>",
     ReadError::Kind::NoPoints, 0, "lugares sueltos"},
    {"malformed JSON", "{\"type\": \"LineString\", \"coordinates\": [[1, 2],",
     ReadError::Kind::MalformedJson, 0, "mal formado"},
    {"JSON that is no GeoJSON", "{\"hola\": [1, 2]}", ReadError::Kind::UnknownFormat, 0, "GeoJSON"},
    {"GeoJSON of polygons",
     "{\"type\": \"Polygon\", \"coordinates\": [[[1, 2], [1, 3], [2, 3], [1, 2]]]}",
     ReadError::Kind::NoPoints, 0, "áreas"},
    {"GeoJSON without lines", "{\"type\": \"FeatureCollection\", \"features\": []}",
     ReadError::Kind::NoPoints, 0, "ningún punto"},
    {"gzip that is no gzip", std::string("\x1F\x8B\x08\x00garbage that inflates to nothing", 35),
     ReadError::Kind::Damaged, 0, "gzip"},
    {"empty ZIP", std::string("PK\x03\x04", 4), ReadError::Kind::Damaged, 0, "ZIP"},
};

class ReadErrors : public testing::TestWithParam<ErrorCase>
{
};

// Every file is named "subida.gpx", yet the PLT, TRK, FIT, KML and JSON cases get their own kinds.
// The content, not the name, decides the format.
TEST_P(ReadErrors, reportsKindLineAndMessage)
{
    const ErrorCase &c = GetParam();
    ScratchFile file(c.content);
    ReadResult result = readTrack(file.path(), "subida.gpx");
    EXPECT_FALSE(result.track);
    EXPECT_EQ(result.error.kind, c.kind) << result.error.message;
    EXPECT_EQ(result.error.line, c.line) << result.error.message;
    // Only a fragment is matched, so the rest of the wording can change without breaking the test.
    EXPECT_NE(result.error.message.find(c.messageHolds), std::string::npos) << result.error.message;
}

INSTANTIATE_TEST_SUITE_P(Files, ReadErrors, testing::ValuesIn(kCases));

// The path lies under a directory that does not exist. Only the Io kind and a non-empty message
// are required, not any exact text.
TEST(ReadErrors, missingFileIsAnIoError)
{
    ReadResult result = readTrack(testing::TempDir() + "no/such/dir/track.gpx");
    EXPECT_FALSE(result.track);
    EXPECT_EQ(result.error.kind, ReadError::Kind::Io);
    EXPECT_FALSE(result.error.message.empty());
}

struct LimitCase
{
    const char *label;
    std::string content;
};

std::ostream &operator<<(std::ostream &out, const LimitCase &c)
{
    return out << c.label;
}

class PointLimit : public testing::TestWithParam<LimitCase>
{
};

// maxPoints is inclusive: three points are refused at 2 and read at 3. The cases show what counts
// as a point. Route and track points are added together (2 + 1). Extra KML <when> times and
// GeoJSON "times" count even without positions. A polygon's positions count although the polygon
// yields no line.
TEST_P(PointLimit, refusesMoreThanTheLimit)
{
    ScratchFile file(GetParam().content);
    ReadLimits limits;
    limits.maxPoints = 2;
    ReadResult result = readTrack(file.path(), {}, limits);
    EXPECT_FALSE(result.track);
    EXPECT_EQ(result.error.kind, ReadError::Kind::TooManyPoints);
    EXPECT_NE(result.error.message.find("más de 2 puntos"), std::string::npos);
    limits.maxPoints = 3;
    EXPECT_TRUE(readTrack(file.path(), {}, limits).track);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PointLimit,
    testing::Values(
        LimitCase {"gpx",
                   "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"1\"/>"
                   "<trkpt lat=\"3\" lon=\"1\"/></trkseg></trk></gpx>"},
        LimitCase {"gpx_track_and_route",
                   "<gpx><rte><rtept lat=\"1\" lon=\"1\"/><rtept lat=\"2\" lon=\"1\"/></rte>"
                   "<trk><trkseg><trkpt lat=\"3\" lon=\"1\"/></trkseg></trk></gpx>"},
        LimitCase {"tcx",
                   "<TrainingCenterDatabase><Courses><Course><Track>"
                   "<Trackpoint><Position><LatitudeDegrees>1</LatitudeDegrees>"
                   "<LongitudeDegrees>1</LongitudeDegrees></Position></Trackpoint>"
                   "<Trackpoint><Position><LatitudeDegrees>2</LatitudeDegrees>"
                   "<LongitudeDegrees>1</LongitudeDegrees></Position></Trackpoint>"
                   "<Trackpoint><Position><LatitudeDegrees>3</LatitudeDegrees>"
                   "<LongitudeDegrees>1</LongitudeDegrees></Position></Trackpoint>"
                   "</Track></Course></Courses></TrainingCenterDatabase>"},
        LimitCase {"plt", kPltHeader + "1,1,0,0,0\r\n2,1,0,0,0\r\n3,1,0,0,0\r\n"},
        LimitCase {"trk", "G  WGS 84\nU  1\nT  A 1ºN 1ºE\nT  A 2ºN 1ºE\nT  A 3ºN 1ºE\n"},
        LimitCase {"kml_line",
                   "<kml><Placemark><LineString><coordinates>1,1 1,2 1,3</coordinates>"
                   "</LineString></Placemark></kml>"},
        LimitCase {"kml_track",
                   "<kml><Placemark><Track><coord>1 1</coord><coord>1 2</coord><coord>1 3</coord>"
                   "</Track></Placemark></kml>"},
        LimitCase {"kml_times", // more times than positions hold memory too
                   "<kml><Placemark><Track><when/><when/><when/><coord>1 1</coord></Track>"
                   "</Placemark></kml>"},
        LimitCase {"geojson",
                   "{\"type\": \"LineString\", \"coordinates\": [[1, 1], [1, 2], [1, 3]]}"},
        LimitCase {"geojson_polygon_and_line", // an area's positions are held until it ends
                   "{\"type\": \"GeometryCollection\", \"geometries\": ["
                   "{\"type\": \"Polygon\", \"coordinates\": [[[1, 1], [1, 2], [1, 3]]]},"
                   "{\"type\": \"LineString\", \"coordinates\": [[1, 1], [1, 2]]}]}"},
        LimitCase {
            "geojson_times",
            "{\"type\": \"Feature\", \"properties\": {\"times\": [\"a\", \"b\", \"c\"]},"
            " \"geometry\": {\"type\": \"LineString\", \"coordinates\": [[1, 1], [1, 2]]}}"}),
    [](const testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.label); });

// Points that jump across the globe would make the 10 m sampling of the index endless: past
// the length limit the file is refused, in every format.
class LengthLimit : public testing::TestWithParam<LimitCase>
{
};

// The same three points are refused under a 300 km limit and read under 500 km. The bound applies
// to the summed great-circle length.
TEST_P(LengthLimit, refusesARouteLongerThanTheLimit)
{
    ScratchFile file(GetParam().content);
    ReadLimits limits;
    limits.maxLengthKm = 300; // the three points are about 222 km apart, 444 km in all
    ReadResult result = readTrack(file.path(), {}, limits);
    EXPECT_FALSE(result.track);
    EXPECT_EQ(result.error.kind, ReadError::Kind::TooLong);
    EXPECT_NE(result.error.message.find("más de 300 km"), std::string::npos)
        << result.error.message;
    limits.maxLengthKm = 500;
    EXPECT_TRUE(readTrack(file.path(), {}, limits).track);
}

// Few points over a long way would cost as a long route of many: beyond lengthFreeKm a route
// may be lengthPerPointKm longer for each point, at the bound and one past it.
TEST(ReadErrors, refusesARouteLongerThanItsPointsAllow)
{
    // Three points a degree of latitude apart: 222.4 km.
    ScratchFile file("<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" "
                     "lon=\"1\"/><trkpt lat=\"3\" lon=\"1\"/></trkseg></trk></gpx>");
    // Allowed length is lengthFreeKm + points × lengthPerPointKm. Three points one degree of
    // latitude apart measure about 222.39 km. At 40.8 km per point the allowance is 100 + 122.4 =
    // 222.4, which is enough. At 40.7 it is 222.1, which falls short. The message prints the
    // figure with a decimal comma, "40,7".
    ReadLimits limits;
    limits.lengthFreeKm = 100;
    limits.lengthPerPointKm = 40.8; // 100 + 3 * 40.8 = 222.4 km
    EXPECT_TRUE(readTrack(file.path(), {}, limits).track);
    limits.lengthPerPointKm = 40.7;
    const ReadResult refused = readTrack(file.path(), {}, limits);
    EXPECT_FALSE(refused.track);
    EXPECT_EQ(refused.error.kind, ReadError::Kind::TooLong);
    EXPECT_NE(refused.error.message.find("40,7 km por punto"), std::string::npos)
        << refused.error.message;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LengthLimit,
    testing::Values(
        LimitCase {"gpx",
                   "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"2\"/>"
                   "<trkpt lat=\"3\" lon=\"3\"/></trkseg></trk></gpx>"},
        LimitCase {"tcx",
                   "<TrainingCenterDatabase><Courses><Course><Track>"
                   "<Trackpoint><Position><LatitudeDegrees>1</LatitudeDegrees>"
                   "<LongitudeDegrees>1</LongitudeDegrees></Position></Trackpoint>"
                   "<Trackpoint><Position><LatitudeDegrees>2</LatitudeDegrees>"
                   "<LongitudeDegrees>2</LongitudeDegrees></Position></Trackpoint>"
                   "<Trackpoint><Position><LatitudeDegrees>3</LatitudeDegrees>"
                   "<LongitudeDegrees>3</LongitudeDegrees></Position></Trackpoint>"
                   "</Track></Course></Courses></TrainingCenterDatabase>"},
        LimitCase {"plt", kPltHeader + "1,1,0,0,0\r\n2,2,0,0,0\r\n3,3,0,0,0\r\n"},
        LimitCase {"trk", "G  WGS 84\nU  1\nT  A 1ºN 1ºE\nT  A 2ºN 2ºE\nT  A 3ºN 3ºE\n"},
        LimitCase {"kml",
                   "<kml><Placemark><LineString><coordinates>1,1 2,2 3,3</coordinates>"
                   "</LineString></Placemark></kml>"},
        LimitCase {"geojson",
                   "{\"type\": \"LineString\", \"coordinates\": [[1, 1], [2, 2], [3, 3]]}"}),
    [](const testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.label); });

// An entity that names a file outside the upload is refused, and its text never reaches the
// track, declared inline or through an external DTD.
TEST(ReadErrors, externalEntitiesAreNeverLoaded)
{
    // A file outside the upload whose text must never surface in a result.
    ScratchFile secret("SECRETO-DEL-SERVIDOR", ".txt");
    ScratchFile dtd("<!ENTITY nombre \"SECRETO-DEL-DTD\">", ".dtd");
    ScratchFile declared("<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY xxe SYSTEM \"file://"
                         + secret.path()
                         + "\">\n]>\n<gpx><trk><name>&xxe;</name><trkseg>"
                           "<trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>\n");
    ReadResult first = readTrack(declared.path());
    EXPECT_FALSE(first.track);
    EXPECT_EQ(first.error.kind, ReadError::Kind::MalformedXml);
    EXPECT_EQ(first.error.line, 3);
    EXPECT_EQ(first.error.message.find("SECRETO"), std::string::npos);

    // An external DTD that would define &nombre;. Either reading or refusing is accepted, but
    // neither the track name nor the message may contain the DTD's text.
    ScratchFile external("<?xml version=\"1.0\"?>\n<!DOCTYPE gpx SYSTEM \"file://" + dtd.path()
                         + "\">\n<gpx><trk><name>&nombre;</name><trkseg>"
                           "<trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>\n");
    ReadResult second = readTrack(external.path());
    if (second.track) {
        EXPECT_EQ(second.track->name.find("SECRETO"), std::string::npos);
    }
    EXPECT_EQ(second.error.message.find("SECRETO"), std::string::npos);
}

// A comment that never ends (built to make the parser hold it whole) is refused once it
// passes the bound, without reading the rest of the file into memory.
TEST(ReadErrors, endlessXmlTokenIsRefused)
{
    // A 3 MiB comment, larger than the markup bound, in front of an otherwise valid track. It must
    // be refused as "demasiado largo" rather than read.
    ScratchFile file("<gpx><!--" + std::string(3 * std::size_t(1024) * 1024, 'x') + "-->"
                     + "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>");
    ReadResult result = readTrack(file.path());
    EXPECT_FALSE(result.track);
    EXPECT_EQ(result.error.kind, ReadError::Kind::MalformedXml);
    EXPECT_NE(result.error.message.find("demasiado largo"), std::string::npos);
}

// Elements nested depth deep: the outer ones as in a real file of the format, then plain
// extension elements down to depth, with a point in the middle that needs reading.
std::string nested(const std::string &format, int depth)
{
    // GPX opens four real levels (gpx, trk, trkseg, trkpt) and TCX five, ending at Trackpoint.
    // Elements named x then fill the levels from outer.size() + 1 to depth. For example, GPX at
    // depth 6 adds two x's.
    const bool gpx = format == "gpx";
    const std::vector<std::string> outer = gpx
        ? std::vector<std::string> {"gpx", "trk", "trkseg", "trkpt lat=\"1\" lon=\"2\""}
        : std::vector<std::string> {"TrainingCenterDatabase", "Courses", "Course", "Track",
                                    "Trackpoint"};
    std::string open, close;
    for (const std::string &element : outer) {
        open += "<" + element + ">";
        // Closing tags drop the attributes. find(' ') is npos for a bare name, so substr keeps the
        // whole name.
        close.insert(0, "</" + element.substr(0, element.find(' ')) + ">");
    }
    // TCX needs a Position inside Trackpoint to yield a point. These elements are siblings of the
    // x chain, so they do not raise its depth.
    if (!gpx)
        open += "<Position><LatitudeDegrees>1</LatitudeDegrees><LongitudeDegrees>2"
                "</LongitudeDegrees></Position>";
    for (int level = int(outer.size()) + 1; level <= depth; ++level) {
        open += "<x>";
        close.insert(0, "</x>");
    }
    return open + close;
}

class NestingDepth : public testing::TestWithParam<const char *>
{
};

TEST_P(NestingDepth, isReadUpToTheLimitAndRefusedOnePast)
{
    const std::string format = GetParam();
    ScratchFile atLimit(nested(format, XmlStream::kMaxDepth));
    ReadResult read = readTrack(atLimit.path());
    ASSERT_TRUE(read.track) << read.error.message;
    EXPECT_EQ(read.track->segments.at(0).points.size(), 1u);

    ScratchFile onePast(nested(format, XmlStream::kMaxDepth + 1));
    ReadResult refused = readTrack(onePast.path());
    EXPECT_FALSE(refused.track);
    EXPECT_EQ(refused.error.kind, ReadError::Kind::TooDeep);
    EXPECT_EQ(refused.error.line, 1);
    EXPECT_NE(refused.error.message.find("más de 64 elementos"), std::string::npos)
        << refused.error.message;
}

INSTANTIATE_TEST_SUITE_P(Formats, NestingDepth, testing::Values("gpx", "tcx"));

// An upload of nothing but opened elements: expat would keep every one of them (some 46
// bytes for each byte sent) until the end of the file. The read stops at the limit instead.
TEST(ReadErrors, endlessNestingStopsAtTheLimit)
{
    std::string content = "<gpx>";
    while (content.size() < std::size_t(8) * 1024 * 1024)
        content += "<trk><trkseg>\n";
    ScratchFile file(content);
    ReadResult result = readTrack(file.path());
    EXPECT_FALSE(result.track);
    EXPECT_EQ(result.error.kind, ReadError::Kind::TooDeep);
    EXPECT_EQ(result.error.line, XmlStream::kMaxDepth / 2);
}

// A name far longer than any real one is cut, the track still read.
TEST(ReadErrors, hugeNameIsCutNotKeptWhole)
{
    // A 1 MiB name is kept only up to 64 KiB, and the point is still read.
    ScratchFile file("<gpx><trk><name>" + std::string(std::size_t(1024) * 1024, 'n')
                     + "</name><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>");
    ReadResult result = readTrack(file.path());
    ASSERT_TRUE(result.track) << result.error.message;
    EXPECT_EQ(result.track->name.size(), 64u * 1024);
}

} // namespace

namespace {

// Every prefix of every fixture (a file cut short in an upload), and the same with a byte
// flipped, is either read or refused with a message: never a crash or a silent empty track.
class DamagedFixtures : public testing::TestWithParam<const char *>
{
};

// A result must be one of two things. Either it is a track with kind None, at least one segment
// and no empty segment, or it is no track with a kind set and a non-empty message.
void expectReadOrRefused(const std::string &content)
{
    ScratchFile file(content);
    ReadResult result = readTrack(file.path());
    if (result.track) {
        EXPECT_EQ(result.error.kind, ReadError::Kind::None);
        EXPECT_FALSE(result.track->segments.empty());
        for (const TrackSegment &s : result.track->segments)
            EXPECT_FALSE(s.points.empty());
    } else {
        EXPECT_NE(result.error.kind, ReadError::Kind::None);
        EXPECT_FALSE(result.error.message.empty());
    }
}

TEST_P(DamagedFixtures, areReadOrRefused)
{
    std::ifstream in(std::string(TORVEL_READING_FIXTURES) + "/" + GetParam(), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(whole.empty());
    // A step of about a 120th of the file gives some 121 cut points, including the empty prefix at
    // n = 0. For a 1000-byte fixture the step is 8, so n runs 0, 8, …, 1000. The step is at least
    // 1 for files under 120 bytes.
    std::size_t step = std::max<std::size_t>(1, whole.size() / 120);
    for (std::size_t n = 0; n <= whole.size(); n += step) {
        SCOPED_TRACE(n);
        expectReadOrRefused(whole.substr(0, n));
        std::string flipped = whole;
        // min keeps the index in range when n equals the size. XOR with 0x5A always changes the
        // byte, flipping four of its bits.
        flipped[std::min(n, whole.size() - 1)] ^= 0x5A;
        expectReadOrRefused(flipped);
    }
}

// Fixtures from every reader, including FIT variants, a KMZ, and gzip-wrapped GPX and KMZ, so
// every decoder sees cut and damaged input.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedFixtures,
    testing::Values("gpx11_namespaced.gpx", "gpx10_plain.gpx", "gpx_routes.gpx", "activity.tcx",
                    "course.crs", "track_crlf.plt", "latlon_cp1252.trk", "utm.trk",
                    "fit_activity.fit", "fit_compressed_big_endian.fit", "fit_chained.fit",
                    "kml_gx_track.kml", "kml_two_linestrings.kml", "kmz_first_kml.kmz",
                    "geojson_multiline.geojson", "same_route.gpx.gz", "same_route.kmz.gz"));

} // namespace

namespace {

// A root element that lies beyond the bytes read to tell the formats apart (after a long
// comment) is still found, for every XML format.
TEST(ReadErrors, rootBeyondTheSniffedBytesIsStillRead)
{
    // A 100 KiB comment pushes every root past the bytes examined to tell formats apart. Each root
    // must still be found by reading further, and an unknown root such as svg stays UnknownFormat.
    const std::string comment
        = "<?xml version=\"1.0\"?>\n<!--" + std::string(std::size_t(100) * 1024, 'c') + "-->\n";
    ScratchFile gpx(comment
                    + "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>");
    ScratchFile tcx(comment
                    + "<TrainingCenterDatabase><Courses><Course><Name>Lejos</Name><Track>"
                      "<Trackpoint><Position><LatitudeDegrees>1</LatitudeDegrees>"
                      "<LongitudeDegrees>2</LongitudeDegrees></Position></Trackpoint>"
                      "</Track></Course></Courses></TrainingCenterDatabase>");
    ScratchFile kml(comment
                    + "<kml><Placemark><LineString><coordinates>2,1 3,4</coordinates>"
                      "</LineString></Placemark></kml>");
    ScratchFile other(comment + "<svg/>");
    ReadResult a = readTrack(gpx.path());
    ASSERT_TRUE(a.track) << a.error.message;
    EXPECT_EQ(a.track->format, TrackFormat::Gpx);
    ReadResult b = readTrack(tcx.path());
    ASSERT_TRUE(b.track) << b.error.message;
    // A TCX file holding Courses is reported as CRS, with its course name.
    EXPECT_EQ(b.track->format, TrackFormat::Crs);
    EXPECT_EQ(b.track->name, "Lejos");
    ReadResult c = readTrack(kml.path());
    ASSERT_TRUE(c.track) << c.error.message;
    EXPECT_EQ(c.track->format, TrackFormat::Kml);
    EXPECT_EQ(readTrack(other.path()).error.kind, ReadError::Kind::UnknownFormat);
}

// The names the store keeps: one per kind, never another's, and read back as the same kind.
TEST(ReadErrorKinds, haveStableNamesReadBackAsTheSameKind)
{
    // All ten kinds with the key each must keep. Each key must map back to its own kind.
    const std::pair<ReadError::Kind, std::string> kinds[]
        = {{ReadError::Kind::None, "none"},
           {ReadError::Kind::UnknownFormat, "unknown_format"},
           {ReadError::Kind::MalformedXml, "malformed_xml"},
           {ReadError::Kind::NoPoints, "no_points"},
           {ReadError::Kind::TooManyPoints, "too_many_points"},
           {ReadError::Kind::TooLong, "too_long"},
           {ReadError::Kind::OtherDatum, "other_datum"},
           {ReadError::Kind::Io, "io"},
           {ReadError::Kind::MalformedText, "malformed_text"},
           {ReadError::Kind::TooDeep, "too_deep"}};
    for (const auto &[kind, key] : kinds) {
        EXPECT_EQ(errorKindKey(kind), key);
        EXPECT_EQ(errorKindFromKey(key), kind) << key;
    }
    // Lookup is exact. There is no case folding ("None"), no numeric kind ("2"), no space for
    // underscore, and no trailing characters.
    for (const char *key : {"", "None", "2", "malformed xml", "too_long_"})
        EXPECT_FALSE(errorKindFromKey(key)) << key;
}

} // namespace
