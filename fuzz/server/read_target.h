// SPDX-License-Identifier: MIT
#pragma once

// The body of the readers' fuzz targets: the input is a whole file of the reader's
// format, read as an upload of that file name; a track with points goes on to the analysis,
// the pages, the JSON and, for one input in 16 (by its bytes), the PDF report.

#include "format_reader.h"

#include <string>
#include <string_view>

namespace torvel::fuzzing {

void fuzzReader(FormatReader &reader, const std::string &fileName, std::string_view input);

} // namespace torvel::fuzzing
