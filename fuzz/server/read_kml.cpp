// SPDX-License-Identifier: MIT
// A KML file read by KmlReader as an upload named "track.kml", then rated and made
// into the service's pages (read_target.h).
#include "fuzz_support.h"
#include "kml_reader.h"
#include "read_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::KmlReader reader;
    torvel::fuzzing::fuzzReader(reader, "track.kml", fuzz::bytesOf(data, size));
    return 0;
}
