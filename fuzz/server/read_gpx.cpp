// SPDX-License-Identifier: MIT
// A file read by the GPX reader (GpxReader, as an upload named "track.gpx"), then rated and made
// into the service's pages (read_target.h).
#include "fuzz_support.h"
#include "gpx_reader.h"
#include "read_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::GpxReader reader;
    torvel::fuzzing::fuzzReader(reader, "track.gpx", fuzz::bytesOf(data, size));
    return 0;
}
