// SPDX-License-Identifier: MIT
#include "read_track.h"

#include "format_reader.h"
#include "gpx_reader.h"
#include "plt_reader.h"
#include "read_errors.h"
#include "sniff.h"
#include "tcx_reader.h"
#include "track_name.h"
#include "trk_reader.h"

#include <fstream>
#include <istream>
#include <memory>
#include <streambuf>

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
    // The root of this XML lay beyond the sniffed bytes: it may still be a Garmin file.
    if (format == SniffedFormat::Xml && result.error.kind == ReadError::Kind::UnknownFormat) {
        in.clear();
        in.seekg(0);
        result = TcxReader().read(in, context);
    }
    return result;
}

// The file's content from its first byte, whatever holds it.
ReadResult readStream(std::istream &in, const std::string &fileNameHint, const ReadLimits &limits)
{
    std::string head(std::size_t {64} * 1024, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    if (in.bad())
        return failedRead(ioError("error de lectura"));
    head.resize(std::size_t(in.gcount()));
    if (head.empty())
        return failedRead(emptyFileError());
    in.clear();
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(0);
    const std::uintmax_t bytes = end > 0 ? std::uintmax_t(end) : 0;

    ReadResult result = readFrom(in, sniffFormat(head), ReadContext {fileNameHint, limits, bytes});
    if (result.track) {
        std::size_t points = 0;
        for (const TrackSegment &segment : result.track->segments)
            points += segment.points.size();
        if (points == 0)
            return failedRead(noPointsError());
        if (result.track->name.empty())
            result.track->name = nameFromFileName(fileNameHint);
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
