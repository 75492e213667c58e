// SPDX-License-Identifier: MIT
// A file read by the TRK reader (TrkReader, as an upload named "track.trk"), then rated and made
// into the service's pages (read_target.h).
#include "fuzz_support.h"
#include "read_target.h"
#include "trk_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::TrkReader reader;
    torvel::fuzzing::fuzzReader(reader, "track.trk", fuzz::bytesOf(data, size));
    return 0;
}
