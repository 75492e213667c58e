// SPDX-License-Identifier: MIT
// A GeoJSON file read by GeoJsonReader as an upload named "track.geojson", then rated and made
// into the service's pages (read_target.h).
#include "fuzz_support.h"
#include "geojson_reader.h"
#include "read_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::GeoJsonReader reader;
    torvel::fuzzing::fuzzReader(reader, "track.geojson", fuzz::bytesOf(data, size));
    return 0;
}
