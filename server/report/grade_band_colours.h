// SPDX-License-Identifier: MIT
#pragma once

// The colour that stands for each grade band wherever the service draws it (the table's bars,
// the route map, the PDF report), so that a band looks the same everywhere.

#include <string>

namespace torvel {

// 0xRRGGBB of a band index of gradeBandIndex (grade_bands.h); a grey for any other index.
unsigned gradeBandColour(int index);

// "#rrggbb" of gradeBandColour, for a page.
std::string gradeBandCssColour(int index);

} // namespace torvel
