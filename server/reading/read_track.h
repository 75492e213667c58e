// SPDX-License-Identifier: MIT
#pragma once

// Reading a track file: readTrack tells the format by the content and hands the file to that
// format's reader (format_reader.h); failedRead and readTrackResult make the result every
// reader returns.

#include "track.h"

#include <string>

namespace torvel {

// Reads the track file at path by its content; fileNameHint (the upload's file name, a
// client path) names a track that has no name of its own and tells TCX from CRS where the
// content fits both. Streams the file: memory grows with the points kept, not with the file.
// Guarantees a track with at least one point, or an error; never throws on bad input.
ReadResult readTrack(const std::string &path, const std::string &fileNameHint = {},
                     const ReadLimits &limits = {});
// The same for a file's bytes held in memory (an upload small enough never to be written).
ReadResult readTrackBytes(const std::string &bytes, const std::string &fileNameHint = {},
                          const ReadLimits &limits = {});

// A reader's result: the error when it has one, else the track.
ReadResult failedRead(ReadError error);
ReadResult readTrackResult(Track track);

} // namespace torvel
