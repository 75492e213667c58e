// SPDX-License-Identifier: MIT
#pragma once

// CompeGPS track files (TRK): header lines "G <datum>" (only WGS 84 is accepted),
// "U 1" (latitude/longitude) or "U 0" (UTM), "t ...|name|..." and one "T" line a point.
// Text is Windows-1252 or UTF-8 (the degree sign is 0xBA or "º"). One segment per file.

#include "format_reader.h"

namespace torvel {

class TrkReader final : public FormatReader
{
public:
    ReadResult read(std::istream &in, const ReadContext &context) override;
};

} // namespace torvel
