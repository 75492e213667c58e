// SPDX-License-Identifier: MIT
// A file read by the PLT reader (PltReader, as an upload named "track.plt"), then rated and made
// into the service's pages (read_target.h).
#include "fuzz_support.h"
#include "plt_reader.h"
#include "read_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::PltReader reader;
    torvel::fuzzing::fuzzReader(reader, "track.plt", fuzz::bytesOf(data, size));
    return 0;
}
