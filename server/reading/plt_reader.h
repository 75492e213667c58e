// SPDX-License-Identifier: MIT
#pragma once

// OziExplorer track files (PLT 2.0/2.1): six header lines (datum on the second, the name
// fourth on the fifth; the point count on the sixth is not trusted), then one point a line:
// lat,lon,code,feet,days,date,time. Code 1 starts a segment, -777 feet means no altitude,
// days count from 1899-12-30. Text is Windows-1252; CR LF or LF.

#include "format_reader.h"

namespace torvel {

class PltReader final : public FormatReader
{
public:
    ReadResult read(std::istream &in, const ReadContext &context) override;
};

} // namespace torvel
