// SPDX-License-Identifier: MIT
// A Garmin activity: a file read by TcxReader as an upload named "activity.tcx", then rated and
// made into the service's pages (read_target.h).
#include "fuzz_support.h"
#include "read_target.h"
#include "tcx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::TcxReader reader;
    torvel::fuzzing::fuzzReader(reader, "activity.tcx", fuzz::bytesOf(data, size));
    return 0;
}
