// SPDX-License-Identifier: MIT
#pragma once

// GPX 1.0 and 1.1, with or without a namespace: every trk/trkseg is a segment; rte/rtept
// are read only when the file holds no track point. The name is the first track's, else the
// first route's, else the file's (metadata/name or, in 1.0, gpx/name).
// Waypoints (wpt) are kept beside the track with their name and elevation.

#include "format_reader.h"

namespace torvel {

class GpxReader final : public FormatReader
{
public:
    ReadResult read(std::istream &in, const ReadContext &context) override;
};

} // namespace torvel
