// SPDX-License-Identifier: MIT
#include "trk_reader.h"

#include "datum.h"
#include "line_reader.h"
#include "read_errors.h"
#include "read_track.h"
#include "text_fields.h"
#include "time_parse.h"
#include "track_builder.h"
#include "utm.h"

#include <charconv>
#include <vector>

namespace torvel {

namespace {

// The points' list is reserved for the file's size over this: a "T" line takes some 100
// bytes.
constexpr std::uintmax_t kReservedBytesPerPoint = 64;

// "42.6000000000ºN": a number, the degree sign (0xBA, or "º" in UTF-8, or none), then one
// of the two hemisphere letters; the southern or western one makes it negative.
std::optional<double> parseHemisphereAngle(std::string_view token, char positive, char negative)
{
    if (token.empty())
        return std::nullopt;
    // The hemisphere letter must be the last byte, so a token with no letter, or with the letter
    // before the number, is refused.
    char hemisphere = token.back();
    if (hemisphere != positive && hemisphere != negative)
        return std::nullopt;
    token.remove_suffix(1);
    // The Windows-1252 degree sign is the single byte 0xBA, while its UTF-8 form is two bytes
    // ending in 0xBA, so a 0xC2 lead byte is dropped too. A token with no sign at all passes the
    // bare number on.
    if (!token.empty() && static_cast<unsigned char>(token.back()) == 0xBA) {
        token.remove_suffix(1);
        if (!token.empty() && static_cast<unsigned char>(token.back()) == 0xC2)
            token.remove_suffix(1);
    }
    auto value = parseCoordinate(token);
    if (!value)
        return std::nullopt;
    // With the southern or western letter the number turns negative: "3.5ºW" gives -3.5.
    return hemisphere == negative ? -*value : *value;
}

// "31T": zone 1..60 and latitude band C..X (no I or O); N and above are north.
bool parseZone(std::string_view token, int &zone, bool &northern)
{
    if (token.size() < 2)
        return false;
    char band = token.back();
    // Lowercase bands are accepted, so "31t" reads as band T.
    if (band >= 'a' && band <= 'z')
        band = char(band - 'a' + 'A');
    if (band < 'C' || band > 'X' || band == 'I' || band == 'O')
        return false;
    token.remove_suffix(1);
    // The digits must fill the rest of the token exactly, so "31xT" fails, and so does "61T" by
    // range.
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), zone);
    if (ec != std::errc() || ptr != token.data() + token.size() || zone < 1 || zone > 60)
        return false;
    // "31T" gives zone 31, northern, while "31M" gives zone 31, southern.
    northern = band >= 'N';
    return true;
}

// The coordinate mode is fixed per instance, and read() builds a new parser for each line with the
// mode of the latest U header.
class TrkLineParser
{
public:
    explicit TrkLineParser(bool utm) : m_utm(utm) { }

    // A "T" line as a point; empty when it is broken.
    std::optional<TrackPoint> parse(std::string_view line) const
    {
        std::vector<std::string_view> tokens = splitBlanks(line);
        std::size_t i = 1;
        // The flag after "T" ("A") is a single letter.
        if (i < tokens.size() && tokens[i].size() == 1 && !parseNumber(tokens[i]))
            ++i;
        TrackPoint point;
        if (m_utm) {
            int zone = 0;
            bool northern = true;
            // A UTM point needs three tokens from i: zone, easting and northing.
            if (i + 2 >= tokens.size())
                return std::nullopt;
            auto easting = parseCoordinate(tokens[i + 1]);
            auto northing = parseCoordinate(tokens[i + 2]);
            if (!parseZone(tokens[i], zone, northern) || !easting || !northing)
                return std::nullopt;
            GeoPosition geo = utmToGeo(zone, northern, *easting, *northing);
            point.latitude = geo.latitude;
            point.longitude = geo.longitude;
            i += 3;
        } else {
            if (i + 1 >= tokens.size())
                return std::nullopt;
            auto lat = parseHemisphereAngle(tokens[i], 'N', 'S');
            auto lon = parseHemisphereAngle(tokens[i + 1], 'E', 'W');
            if (!lat || !lon)
                return std::nullopt;
            point.latitude = *lat;
            point.longitude = *lon;
            i += 2;
        }
        // Date and time come as two tokens. With only one token left after the coordinates, no
        // time is read and that token becomes the elevation.
        if (i + 1 < tokens.size()) {
            point.time = parseCompeTime(tokens[i], tokens[i + 1]);
            i += 2;
        }
        // An "s" marker before the elevation is skipped, and a line that ends here still gives a
        // point without elevation.
        if (i < tokens.size() && tokens[i] == "s")
            ++i;
        if (i < tokens.size())
            point.elevation = parseNumber(tokens[i]);
        return point;
    }

private:
    bool m_utm;
};

std::string_view headerValue(std::string_view line)
{
    return trimmed(line.substr(1));
}

bool isHeader(std::string_view line, char letter)
{
    // The letter must be followed by a space or tab, so a lone "T" is not a point line. The test
    // is case-sensitive, which keeps "t" (name) apart from "T" (point).
    return line.size() >= 2 && line[0] == letter && (line[1] == ' ' || line[1] == '\t');
}

} // namespace

ReadResult TrkReader::read(std::istream &in, const ReadContext &context)
{
    LineReader lines(in);
    // Reserves fileBytes / 64 point slots, which is more than lines of about 100 bytes fill:
    // 6,400,000 bytes reserve 100,000.
    TrackBuilder builder(context.limits, std::size_t(context.fileBytes / kReservedBytesPerPoint));
    Track track;
    track.format = TrackFormat::Trk;
    // Points are latitude/longitude until a "U 0" line sets UTM. Any other U value switches back,
    // and a U line affects only the T lines after it.
    bool utm = false;
    bool nameSeen = false;
    for (;;) {
        LineReader::Status status = lines.next();
        if (status == LineReader::Status::End)
            break;
        // A line over the reader's length limit fails the whole read and quotes its line number.
        if (status == LineReader::Status::TooLong)
            return failedRead(malformedLineError(lines.lineNumber(), "es demasiado larga"));
        if (status == LineReader::Status::IoError)
            return failedRead(ioError("error de lectura"));
        std::string_view line = lines.line();
        if (isHeader(line, 'G')) {
            std::string_view datum = headerValue(line);
            // Any datum other than WGS 84 ends the read, and the message quotes at most 60 bytes
            // of it.
            if (!isWgs84(datum))
                return failedRead(otherDatumError(utf8OrWindows1252(datum.substr(0, 60))));
        } else if (isHeader(line, 'U')) {
            utm = headerValue(line) == "0";
        } else if (isHeader(line, 't')) {
            auto fields = splitFields(headerValue(line), '|');
            // Only the first t line that has a second '|' field names the track; later t lines are
            // ignored.
            if (!nameSeen && fields.size() >= 2) {
                track.name = utf8OrWindows1252(trimmed(fields[1]));
                nameSeen = true;
            }
        } else if (isHeader(line, 'T')) {
            // The first broken T line fails the read with its line number and the form expected in
            // the current mode.
            std::optional<TrackPoint> point = TrkLineParser(utm).parse(line);
            if (!point)
                return failedRead(malformedLineError(lines.lineNumber(),
                                                     utm ? "no es un punto UTM «T A 31T x y ...»"
                                                         : "no es un punto «T A latºN lonºE ...»"));
            // When the builder refuses a point against context.limits, the whole read ends with
            // the builder's error.
            if (!builder.add(*point))
                return failedRead(builder.limitError());
        }
    }
    track.segments = builder.takeSegments();
    return readTrackResult(std::move(track));
}

} // namespace torvel
