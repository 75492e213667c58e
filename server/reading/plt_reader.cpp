// SPDX-License-Identifier: MIT
#include "plt_reader.h"

#include "datum.h"
#include "line_reader.h"
#include "read_errors.h"
#include "read_track.h"
#include "text_fields.h"
#include "time_parse.h"
#include "track_builder.h"

#include <cmath>

namespace torvel {

namespace {

constexpr int kHeaderLines = 6;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kNoAltitude = -777;
// The points' list is reserved for the file's size over this: a point's line takes some
// 60 bytes.
constexpr std::uintmax_t kReservedBytesPerPoint = 40;

// Datum names are short; a longer one is cut so that the message stays one sentence.
std::string datumForMessage(std::string_view datum)
{
    // Windows-1252 has one byte per character, so cutting at 60 bytes before converting never
    // splits a character; a blank datum gets a placeholder.
    std::string name = windows1252ToUtf8(trimmed(datum.substr(0, 60)));
    return name.empty() ? "(sin nombre)" : name;
}

} // namespace

ReadResult PltReader::read(std::istream &in, const ReadContext &context)
{
    LineReader lines(in);
    // At 40 bytes per point, a 6,000,000-byte file reserves room for 150,000 points.
    TrackBuilder builder(context.limits, std::size_t(context.fileBytes / kReservedBytesPerPoint));
    Track track;
    track.format = TrackFormat::Plt;
    for (;;) {
        LineReader::Status status = lines.next();
        if (status == LineReader::Status::End)
            break;
        // next() has already counted the refused line, so the message names that line.
        if (status == LineReader::Status::TooLong)
            return failedRead(malformedLineError(lines.lineNumber(), "es demasiado larga"));
        if (status == LineReader::Status::IoError)
            return failedRead(ioError("error de lectura"));
        long number = lines.lineNumber();
        std::string_view line = lines.line();
        if (number == 2) {
            std::string_view datum = trimmed(splitFields(line, ',').front());
            if (!isWgs84(datum))
                return failedRead(otherDatumError(datumForMessage(datum)));
            continue;
        }
        if (number == 5) {
            auto fields = splitFields(line, ',');
            if (fields.size() >= 4)
                track.name = windows1252ToUtf8(trimmed(fields[3]));
            continue;
        }
        // Blank lines are skipped anywhere, so a trailing empty line or stray blanks between
        // points are not errors.
        if (number <= kHeaderLines || trimmed(line).empty())
            continue;
        auto fields = splitFields(line, ',');
        auto lat = parseCoordinate(fields[0]);
        auto lon = fields.size() > 1 ? parseCoordinate(fields[1]) : std::nullopt;
        if (!lat || !lon)
            return failedRead(malformedLineError(number, "no es un punto «latitud,longitud,...»"));
        TrackPoint point;
        point.latitude = *lat;
        point.longitude = *lon;
        // startSegment() runs before add(), so the point marked with code 1 is the first of the
        // new segment.
        if (fields.size() > 2 && trimmed(fields[2]) == "1")
            builder.startSegment();
        if (fields.size() > 3) {
            auto feet = parseNumber(fields[3]);
            // Only exactly -777 means no altitude; 1000 feet becomes 304.8 m. An unreadable
            // altitude or day count leaves that value unset instead of failing the line, unlike
            // the coordinates.
            if (feet && *feet != kNoAltitude)
                point.elevation = *feet * kMetresPerFoot;
        }
        if (fields.size() > 4) {
            // The date and time text fields after this one are not read; the time comes from the
            // day count alone.
            if (auto days = parseNumber(fields[4]))
                point.time = fromOleDays(*days);
        }
        // A refused point ends the read with the error the builder reports for it.
        if (!builder.add(point))
            return failedRead(builder.limitError());
    }
    track.segments = builder.takeSegments();
    return readTrackResult(std::move(track));
}

} // namespace torvel
