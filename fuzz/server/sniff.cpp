// SPDX-License-Identifier: MIT
// A file of any bytes read as an upload is (readTrack): its format told by the sniffer from its
// first 64 KiB, then read by that format's reader, or by the Garmin one when an XML root lies
// beyond the sniffed bytes (then KML); a gzip is decoded first. The upload's file name is
// "track.crs" or "track.gpx" by the input's bytes. Checked: readTrack's promises (read_check.h) and
// that the format read is one the sniffer's verdict allows.
#include "sniff.h"
#include "fuzz_support.h"
#include "read_check.h"
#include "read_track.h"

namespace {

using torvel::SniffedFormat;
using torvel::TrackFormat;

bool allows(SniffedFormat sniffed, TrackFormat read)
{
    switch (sniffed) {
    case SniffedFormat::Gpx:
        return read == TrackFormat::Gpx;
    case SniffedFormat::Garmin:
        return read == TrackFormat::Tcx || read == TrackFormat::Crs;
    case SniffedFormat::Xml:
        return read == TrackFormat::Gpx || read == TrackFormat::Tcx || read == TrackFormat::Crs
            || read == TrackFormat::Kml;
    case SniffedFormat::Plt:
        return read == TrackFormat::Plt;
    case SniffedFormat::Trk:
        return read == TrackFormat::Trk;
    case SniffedFormat::Kml:
        return read == TrackFormat::Kml;
    case SniffedFormat::Fit:
        return read == TrackFormat::Fit;
    case SniffedFormat::Zip:
        return read == TrackFormat::Kmz;
    case SniffedFormat::Json:
        return read == TrackFormat::GeoJson;
    case SniffedFormat::Gzip: // labelled by what it held
        return true;
    case SniffedFormat::OtherXml:
    case SniffedFormat::Unknown:
        break;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input = fuzz::bytesOf(data, size);
    const SniffedFormat sniffed = torvel::sniffFormat(input.substr(0, std::size_t(64) * 1024));
    const std::string path = (fuzz::scratchDir() / "upload").string();
    fuzz::writeFile(path, input);
    const std::string hint = fuzz::seedOf(input) % 2 ? "track.crs" : "track.gpx";
    const torvel::ReadLimits limits;
    const torvel::ReadResult result = torvel::readTrack(path, hint, limits);
    torvel::fuzzing::checkReadResult(result, limits, true);
    if (result.track)
        FUZZ_CHECK(allows(sniffed, result.track->format));
    return 0;
}
