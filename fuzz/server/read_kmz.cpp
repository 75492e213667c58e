// SPDX-License-Identifier: MIT
// A KMZ archive read by KmzReader (its main document as KML) as an upload named "track.kmz", then
// rated and made into the service's pages (read_target.h).
#include "fuzz_support.h"
#include "kmz_reader.h"
#include "read_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::KmzReader reader;
    torvel::fuzzing::fuzzReader(reader, "track.kmz", fuzz::bytesOf(data, size));
    return 0;
}
