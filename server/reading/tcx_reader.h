// SPDX-License-Identifier: MIT
#pragma once

// Garmin Training Center XML (v2), activities and courses: every Track is a segment, and
// Trackpoints without a Position are skipped. The name is the first Course Name, else the
// first Activity Id. A file with courses only is a CRS, with activities only a TCX; with both
// or neither, a ".crs" file name makes it a CRS.

#include "format_reader.h"

namespace torvel {

class TcxReader final : public FormatReader
{
public:
    ReadResult read(std::istream &in, const ReadContext &context) override;
};

} // namespace torvel
