// SPDX-License-Identifier: MIT
// A gzip upload (readTrack, as "track.gpx.gz"): decoded as it is read, at most 1 MiB of it, then
// read by the reader its content calls for. Checked: readTrack's promises (read_check.h).
#include "fuzz_support.h"
#include "read_check.h"
#include "read_track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = (fuzz::scratchDir() / "upload.gz").string();
    fuzz::writeFile(path, fuzz::bytesOf(data, size));
    torvel::ReadLimits limits;
    limits.maxDecodedBytes = 1 << 20;
    limits.maxLengthKm = 1000;
    torvel::fuzzing::checkReadResult(torvel::readTrack(path, "track.gpx.gz", limits), limits, true);
    return 0;
}
