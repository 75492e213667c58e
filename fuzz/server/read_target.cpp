// SPDX-License-Identifier: MIT
#include "read_target.h"

#include "fuzz_support.h"
#include "read_check.h"
#include "report_check.h"

#include <sstream>

namespace torvel::fuzzing {

void fuzzReader(FormatReader &reader, const std::string &fileName, std::string_view input)
{
    std::istringstream in {std::string(input)};
    // A route of at most 1000 km (the service takes 20 000): the analysis samples it every
    // 10 m, and a few points across the globe would cost seconds under the sanitizers.
    ReadLimits limits;
    limits.maxLengthKm = 1000;
    limits.maxDecodedBytes = 1 << 20; // a KMZ's document
    const ReadContext context {fileName, limits, input.size()};
    const ReadResult result = reader.read(in, context);
    checkReadResult(result, context.limits, false);
    if (!result.track)
        return;
    bool points = false;
    for (const TrackSegment &segment : result.track->segments)
        points = points || !segment.points.empty();
    if (points)
        checkReport(*result.track, limits, fuzz::seedOf(input) % 16 == 0);
}

} // namespace torvel::fuzzing
