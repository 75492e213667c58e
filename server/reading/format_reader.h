// SPDX-License-Identifier: MIT
#pragma once

// The one small interface behind which each track format has its own reader; readTrack
// (read_track.h) picks the reader.

#include "track.h"

#include <cstdint>
#include <istream>
#include <string>

namespace torvel {

struct ReadContext
{
    std::string fileNameHint; // the upload's file name (a client path): tells TCX from CRS
    ReadLimits limits;
    // The file's size: a reader sizes its list of points for the most the file can hold
    // (TrackBuilder), rather than growing it point by point.
    std::uintmax_t fileBytes = 0;
};

class FormatReader
{
public:
    virtual ~FormatReader() = default;
    // Reads a whole file of this reader's format from in (positioned at its start).
    // Guarantees a track (possibly without points) or an error; never throws on bad input.
    virtual ReadResult read(std::istream &in, const ReadContext &context) = 0;
};

} // namespace torvel
