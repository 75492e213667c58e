// SPDX-License-Identifier: MIT
// A Garmin course: a file read by TcxReader as an upload named "course.crs" (the name makes a
// file of both kinds or of neither a CRS), then rated and made into the service's pages
// (read_target.h).
#include "fuzz_support.h"
#include "read_target.h"
#include "tcx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::TcxReader reader;
    torvel::fuzzing::fuzzReader(reader, "course.crs", fuzz::bytesOf(data, size));
    return 0;
}
