// SPDX-License-Identifier: MIT
// The bounds of the newer formats, each at its limit and one past it: what a gzip upload and
// a KMZ's document decode to, a KMZ's compression ratio, the nesting and the tokens of JSON,
// a KML tuple's length; and the damaged or refused files the fixtures hold.

#include "geojson_reader.h"
#include "gzip_stream.h"
#include "json_input.h"
#include "kml_coordinates.h"
#include "kmz_reader.h"
#include "read_track.h"
#include "scratch_file.h"
#include "text_fields.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace torvel;

namespace {

using test::ScratchFile;

std::string fixture(const char *name)
{
    return std::string(TORVEL_READING_FIXTURES) + "/" + name;
}

std::string fixtureBytes(const char *name)
{
    std::ifstream in(fixture(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string gzipped(const std::string &bytes)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

ReadLimits decodingAtMost(std::uintmax_t bytes)
{
    ReadLimits limits;
    limits.maxDecodedBytes = bytes;
    return limits;
}

struct RefusedFixture
{
    const char *fixture;
    std::uintmax_t maxDecodedBytes;
    ReadError::Kind kind;
    const char *messageHolds;
};

std::ostream &operator<<(std::ostream &out, const RefusedFixture &c)
{
    return out << c.fixture << " within " << c.maxDecodedBytes;
}

class RefusedFixtures : public testing::TestWithParam<RefusedFixture>
{
};

TEST_P(RefusedFixtures, sayWhy)
{
    const RefusedFixture &c = GetParam();
    const ReadResult result
        = readTrack(fixture(c.fixture), c.fixture, decodingAtMost(c.maxDecodedBytes));
    EXPECT_FALSE(result.track);
    EXPECT_EQ(result.error.kind, c.kind) << result.error.message;
    EXPECT_NE(result.error.message.find(c.messageHolds), std::string::npos) << result.error.message;
}

constexpr std::uintmax_t k64MiB = std::uintmax_t(64) << 20;

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RefusedFixtures,
    testing::Values(
        // No whole record with points before the damage: nothing to keep.
        RefusedFixture {"fit_bad_header_crc.fit", k64MiB, ReadError::Kind::Damaged,
                        "CRC de su cabecera"},
        RefusedFixture {"fit_no_points_bad_crc.fit", k64MiB, ReadError::Kind::Damaged,
                        "su CRC no coincide"},
        RefusedFixture {"fit_file_id_only.fit", k64MiB, ReadError::Kind::NoPoints, "ningún punto"},
        RefusedFixture {"kml_points_only.kml", k64MiB, ReadError::Kind::NoPoints,
                        "lugares sueltos"},
        RefusedFixture {"geojson_points_only.geojson", k64MiB, ReadError::Kind::NoPoints,
                        "lugares sueltos"},
        // A bomb's document: refused by its ratio, or past a smaller limit by its size, before
        // a byte of it is decoded.
        RefusedFixture {"kmz_bomb.kmz", k64MiB, ReadError::Kind::Damaged, "bomba"},
        RefusedFixture {"kmz_bomb.kmz", 1 << 20, ReadError::Kind::TooLarge, "más de 1 MiB"},
        RefusedFixture {"kmz_no_kml.kmz", k64MiB, ReadError::Kind::Damaged, "ningún documento KML"},
        RefusedFixture {"gzip_bomb.gpx.gz", 1 << 20, ReadError::Kind::TooLarge, "más de 1 MiB"},
        RefusedFixture {"gzip_in_gzip.gpx.gz.gz", k64MiB, ReadError::Kind::UnknownFormat,
                        "otro gzip"}));

// The limit holds for what the gzip decodes to, whatever its own size.
TEST(GzipUpload, decodesUpToTheLimitAndRefusesOneBytePast)
{
    const std::string gpx = fixtureBytes("same_route.gpx");
    ScratchFile file(gzipped(gpx), ".gpx.gz");
    const ReadResult atLimit = readTrack(file.path(), "misma.gpx.gz", decodingAtMost(gpx.size()));
    ASSERT_TRUE(atLimit.track) << atLimit.error.message;
    EXPECT_EQ(atLimit.track->format, TrackFormat::Gpx);
    const ReadResult past = readTrack(file.path(), "misma.gpx.gz", decodingAtMost(gpx.size() - 1));
    EXPECT_FALSE(past.track);
    EXPECT_EQ(past.error.kind, ReadError::Kind::TooLarge);
}

// A gzip cut short spoils what it held, even where the reader found its points.
TEST(GzipUpload, cutShortIsDamaged)
{
    const std::string whole = fixtureBytes("same_route.gpx.gz");
    ScratchFile file(whole.substr(0, whole.size() - 4));
    const ReadResult result = readTrack(file.path());
    EXPECT_FALSE(result.track);
    EXPECT_EQ(result.error.kind, ReadError::Kind::Damaged) << result.error.message;
    EXPECT_NE(result.error.message.find("se corta"), std::string::npos) << result.error.message;
}

// Two members one after the other are one file.
TEST(GzipUpload, membersFollowingEachOtherAreOneFile)
{
    const std::string gpx = fixtureBytes("same_route.gpx");
    const std::size_t half = gpx.size() / 2;
    ScratchFile file(gzipped(gpx.substr(0, half)) + gzipped(gpx.substr(half)));
    const ReadResult result = readTrack(file.path());
    ASSERT_TRUE(result.track) << result.error.message;
    EXPECT_EQ(result.track->segments.at(0).points.size(), 14u);
}

// Seeking back past the bytes at hand decodes the file again: so many times, and no more.
TEST(GzipUpload, rewindsUpToTheLimitAndNotOneMore)
{
    constexpr std::size_t kKiB = 1024;
    std::string bytes(256 * kKiB, 'x');
    for (std::size_t i = 0; i < bytes.size(); i += 997)
        bytes[i] = char('a' + i % 26);
    std::istringstream file(gzipped(bytes));
    GzipStreamBuf decoded(file, bytes.size());
    std::istream in(&decoded);
    std::string piece(10, '\0');
    for (int rewind = 0; rewind <= GzipStreamBuf::kMaxRewinds; ++rewind) {
        SCOPED_TRACE(rewind);
        in.seekg(std::streamoff(200 * kKiB));
        ASSERT_TRUE(in.read(piece.data(), 10));
        EXPECT_EQ(piece, bytes.substr(200 * kKiB, 10));
        in.seekg(997); // behind the last 64 KiB decoded
        ASSERT_EQ(bool(in), rewind < GzipStreamBuf::kMaxRewinds);
        if (!in)
            break;
        ASSERT_TRUE(in.read(piece.data(), 10));
        EXPECT_EQ(piece, bytes.substr(997, 10));
    }
    // Within the bytes at hand, seeking back costs nothing.
    in.clear();
    in.seekg(std::streamoff(200 * kKiB));
    in.seekg(std::streamoff(195 * kKiB));
    EXPECT_TRUE(in);
}

TEST(KmzDocument, decodesUpToTheLimitAndIsRefusedOneBytePast)
{
    const std::uintmax_t documentBytes = 612; // same_route.kmz's doc.kml
    const ReadResult atLimit
        = readTrack(fixture("same_route.kmz"), "", decodingAtMost(documentBytes));
    ASSERT_TRUE(atLimit.track) << atLimit.error.message;
    const ReadResult past
        = readTrack(fixture("same_route.kmz"), "", decodingAtMost(documentBytes - 1));
    EXPECT_EQ(past.error.kind, ReadError::Kind::TooLarge) << past.error.message;
}

// A ratio of exactly the bound and one a hundredth past it, past the first megabyte (the
// script that writes the fixtures makes them so).
TEST(KmzDocument, ratioWithinTheBoundIsReadAndPastItRefused)
{
    const ReadResult within = readTrack(fixture("kmz_ratio_within.kmz"));
    ASSERT_TRUE(within.track) << within.error.message;
    const ReadResult past = readTrack(fixture("kmz_ratio_past.kmz"));
    EXPECT_FALSE(past.track);
    EXPECT_NE(past.error.message.find("bomba"), std::string::npos) << past.error.message;
}

std::string nestedJson(int depth)
{
    // A Feature's ignored member holds the nesting: depth counts every object and array.
    const std::string open = "{\"type\": \"Feature\", \"geometry\": {\"type\": \"LineString\", "
                             "\"coordinates\": [[1, 2], [1, 3]]}, \"extra\": ";
    const auto arrays = std::size_t(depth - 1);
    return open + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

TEST(GeoJsonBounds, nestingIsReadUpToTheLimitAndRefusedOnePast)
{
    ScratchFile atLimit(nestedJson(GeoJsonReader::kMaxDepth));
    const ReadResult read = readTrack(atLimit.path());
    ASSERT_TRUE(read.track) << read.error.message;
    ScratchFile onePast(nestedJson(GeoJsonReader::kMaxDepth + 1));
    const ReadResult refused = readTrack(onePast.path());
    EXPECT_EQ(refused.error.kind, ReadError::Kind::TooDeep) << refused.error.message;
    EXPECT_NE(refused.error.message.find("más de 64"), std::string::npos);
}

// A name of nameBytes: its bytes after the key "name" are ':', the quotes and the name.
std::string namedLine(std::size_t nameBytes)
{
    return "{\"type\": \"Feature\", \"properties\": {\"name\":\"" + std::string(nameBytes, 'n')
        + "\"}, \"geometry\": {\"type\": \"LineString\", \"coordinates\": [[1, 2], [1, 3]]}}";
}

TEST(GeoJsonBounds, tokenIsReadUpToTheLimitAndRefusedOnePast)
{
    const std::size_t most = JsonInput::kMaxBytesWithoutEvent - 2;
    ScratchFile atLimit(namedLine(most));
    const ReadResult read = readTrack(atLimit.path());
    ASSERT_TRUE(read.track) << read.error.message;
    EXPECT_EQ(read.track->name.size(), most);
    ScratchFile onePast(namedLine(most + 1));
    const ReadResult refused = readTrack(onePast.path());
    EXPECT_FALSE(refused.track);
    EXPECT_NE(refused.error.message.find("más de 1 MiB"), std::string::npos)
        << refused.error.message;
}

// The parser's fault names the token it last read: the file's own bytes, which the message
// must neither repeat at length nor carry when they are not UTF-8.
TEST(GeoJsonBounds, faultMessageIsShortUtf8)
{
    for (const std::string &token :
         {std::string("\xFF\xFE\x80"), std::string(std::size_t(512) * 1024, 'x')}) {
        ScratchFile file("{\"type\": \"LineString\", \"coordinates\": " + token + "]}");
        const ReadResult result = readTrack(file.path());
        EXPECT_EQ(result.error.kind, ReadError::Kind::MalformedJson) << result.error.message;
        EXPECT_TRUE(isValidUtf8(result.error.message)) << result.error.message;
        EXPECT_LT(result.error.message.size(), 300u) << result.error.message;
    }
}

TEST(KmlBounds, tupleIsReadUpToTheLimitAndRefusedOnePast)
{
    const auto line = [](std::size_t tupleBytes) {
        const std::string tuple = "1,2," + std::string(tupleBytes - 5, '0') + "7";
        return "<kml><Placemark><LineString><coordinates>" + tuple + " 1,3"
            + "</coordinates></LineString></Placemark></kml>";
    };
    ScratchFile atLimit(line(KmlCoordinates::kMaxTupleBytes));
    const ReadResult read = readTrack(atLimit.path());
    ASSERT_TRUE(read.track) << read.error.message;
    EXPECT_EQ(read.track->segments.at(0).points.at(0).elevation, 7.0);
    ScratchFile onePast(line(KmlCoordinates::kMaxTupleBytes + 1));
    const ReadResult refused = readTrack(onePast.path());
    EXPECT_FALSE(refused.track);
    EXPECT_NE(refused.error.message.find("más de 256 bytes"), std::string::npos)
        << refused.error.message;
}

// A file cut short keeps the whole records before the cut, from every cut after the first
// point's record; before it, it is refused as damaged.
TEST(FitDamage, everyCutKeepsTheWholeRecordsBeforeIt)
{
    const std::string whole = fixtureBytes("fit_course.fit");
    std::size_t lastCount = 0;
    for (std::size_t n = 12; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        ScratchFile file(whole.substr(0, n));
        const ReadResult result = readTrack(file.path());
        if (!result.track) {
            EXPECT_EQ(lastCount, 0u);
            EXPECT_EQ(result.error.kind, ReadError::Kind::Damaged) << result.error.message;
            continue;
        }
        const std::size_t count = result.track->segments.at(0).points.size();
        EXPECT_GE(count, lastCount);
        lastCount = count;
    }
    EXPECT_EQ(lastCount, 5u);
}

} // namespace
