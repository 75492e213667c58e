// SPDX-License-Identifier: MIT
#pragma once

// Garmin Training Center XML (v2), activities and courses: an Activity's Laps make one
// segment, broken only where a Lap holds a second Track (a pause); every Track of a Course is
// a segment; Trackpoints without a Position are skipped. The name is the first Course Name, else
// the first Activity Id ("Actividad del 14/06/2026 07:30 (UTC)" when that is a time, as it always
// is in files Garmin writes). A ".tcx" file name makes it a TCX; a ".crs" one a CRS when it holds a
// course; otherwise a file with courses only is a CRS, any other a TCX.

#include "format_reader.h"

namespace torvel {

class TcxReader final : public FormatReader
{
public:
    ReadResult read(std::istream &in, const ReadContext &context) override;
};

} // namespace torvel
