// SPDX-License-Identifier: MIT
// A watch's or bike computer's FIT file read by FitReader as an upload named "Paseo.fit", then
// rated and made into the service's pages (read_target.h).
#include "fit_reader.h"
#include "fuzz_support.h"
#include "read_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    torvel::FitReader reader;
    torvel::fuzzing::fuzzReader(reader, "Paseo.fit", fuzz::bytesOf(data, size));
    return 0;
}
