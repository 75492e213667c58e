// SPDX-License-Identifier: MIT
#include "read_track.h"

#include "fit_reader.h"
#include "format_reader.h"
#include "geojson_reader.h"
#include "gpx_reader.h"
#include "gzip_stream.h"
#include "kml_reader.h"
#include "kmz_reader.h"
#include "plt_reader.h"
#include "read_errors.h"
#include "sniff.h"
#include "tcx_reader.h"
#include "track_name.h"
#include "trk_reader.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>

namespace torvel {

ReadResult failedRead(ReadError error)
{
    ReadResult result;
    result.error = std::move(error);
    return result;
}

ReadResult readTrackResult(Track track)
{
    ReadResult result;
    result.track = std::move(track);
    return result;
}

namespace {

std::unique_ptr<FormatReader> readerFor(SniffedFormat format)
{
    switch (format) {
    case SniffedFormat::Gpx:
    case SniffedFormat::Xml: // the GPX reader reports what is wrong with it
        return std::make_unique<GpxReader>();
    case SniffedFormat::Garmin:
        return std::make_unique<TcxReader>();
    case SniffedFormat::Plt:
        return std::make_unique<PltReader>();
    case SniffedFormat::Trk:
        return std::make_unique<TrkReader>();
    case SniffedFormat::Kml:
        return std::make_unique<KmlReader>();
    case SniffedFormat::Fit:
        return std::make_unique<FitReader>();
    case SniffedFormat::Zip:
        return std::make_unique<KmzReader>();
    case SniffedFormat::Json:
        return std::make_unique<GeoJsonReader>();
    case SniffedFormat::Gzip: // one level only: readTrack decodes the outer one
    case SniffedFormat::OtherXml:
    case SniffedFormat::Unknown:
        break;
    }
    return nullptr;
}

ReadResult readFrom(std::istream &in, SniffedFormat format, const ReadContext &context)
{
    std::unique_ptr<FormatReader> reader = readerFor(format);
    if (!reader)
        return failedRead(unknownFormatError());
    ReadResult result = reader->read(in, context);
    // The root of this XML lay beyond the sniffed bytes: it may still be a Garmin or KML file.
    if (format == SniffedFormat::Xml) {
        TcxReader tcx;
        KmlReader kml;
        FormatReader *const others[] = {&tcx, &kml};
        for (FormatReader *other : others) {
            if (result.error.kind != ReadError::Kind::UnknownFormat)
                break;
            in.clear();
            in.seekg(0);
            result = other->read(in, context);
        }
    }
    return result;
}

// The first 64 KiB of in (which the sniffer reads), in put back at its start.
std::optional<std::string> headOf(std::istream &in)
{
    std::string head(std::size_t(64) << 10, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    if (in.bad())
        return std::nullopt;
    head.resize(std::size_t(in.gcount()));
    in.clear();
    in.seekg(0);
    return head;
}

// A gzip file, decoded as it is read: what it holds is read as any other file would be,
// except another gzip (one level only).
ReadResult readGzip(std::istream &file, const ReadContext &context)
{
    GzipStreamBuf decoded(file, context.limits.maxDecodedBytes);
    std::istream in(&decoded);
    const std::optional<std::string> head = headOf(in);
    if (decoded.failure())
        return failedRead(*decoded.failure());
    if (!head)
        return failedRead(ioError("error de lectura"));
    if (head->empty())
        return failedRead(emptyFileError());
    if (isGzip(*head))
        return failedRead(nestedGzipError());
    ReadResult result = readFrom(in, sniffFormat(*head), context);
    // Bytes that stopped decoding explain the reader's error, or spoil its track.
    if (decoded.failure())
        return failedRead(*decoded.failure());
    return result;
}

// The file's content from its first byte, whatever holds it.
ReadResult readStream(std::istream &in, const std::string &fileNameHint, const ReadLimits &limits)
{
    const std::optional<std::string> head = headOf(in);
    if (!head)
        return failedRead(ioError("error de lectura"));
    if (head->empty())
        return failedRead(emptyFileError());
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(0);
    const std::uintmax_t bytes = end > 0 ? std::uintmax_t(end) : 0;

    const bool gzip = isGzip(*head);
    // "vuelta.crs.gz" names a CRS called "vuelta", as "vuelta.crs" would.
    std::string hint = fileNameHint;
    if (gzip && fileExtension(hint) == "gz")
        hint.resize(hint.size() - 3);
    // A gzip's points are reserved for what it may decode to: a track compresses some eight
    // times.
    const std::uintmax_t expectedBytes
        = gzip ? std::min<std::uintmax_t>(bytes * 8, limits.maxDecodedBytes) : bytes;
    const ReadContext context {hint, limits, expectedBytes};
    ReadResult result = gzip ? readGzip(in, context) : readFrom(in, sniffFormat(*head), context);
    if (result.track) {
        std::size_t points = 0;
        for (const TrackSegment &segment : result.track->segments)
            points += segment.points.size();
        if (points == 0)
            return failedRead(noPointsError());
        if (result.track->name.empty())
            result.track->name = nameFromFileName(hint);
    }
    return result;
}

} // namespace

ReadResult readTrack(const std::string &path, const std::string &fileNameHint,
                     const ReadLimits &limits)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return failedRead(ioError("no se puede abrir"));
    return readStream(in, fileNameHint, limits);
}

namespace {

// Bytes held in memory read as a stream where they lie, without a copy; seekable.
class BytesBuffer final : public std::streambuf
{
public:
    explicit BytesBuffer(const std::string &bytes)
    {
        char *begin = const_cast<char *>(bytes.data()); // only ever read
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                     std::ios_base::openmode which) override
    {
        char *base = from == std::ios_base::beg ? eback()
            : from == std::ios_base::cur        ? gptr()
                                                : egptr();
        if (!(which & std::ios_base::in) || offset < eback() - base || offset > egptr() - base)
            return pos_type(off_type(-1));
        setg(eback(), base + offset, egptr());
        return pos_type(gptr() - eback());
    }
    pos_type seekpos(pos_type at, std::ios_base::openmode which) override
    {
        return seekoff(off_type(at), std::ios_base::beg, which);
    }
};

} // namespace

ReadResult readTrackBytes(const std::string &bytes, const std::string &fileNameHint,
                          const ReadLimits &limits)
{
    BytesBuffer buffer(bytes);
    std::istream in(&buffer);
    return readStream(in, fileNameHint, limits);
}

} // namespace torvel
