// SPDX-License-Identifier: MIT
#include "grade_band_colours.h"

#include "grade_bands.h"

#include <cstdio>

namespace torvel {

namespace {

// Flat green; ochre and oranges to dark red for climbing; blues for descending, each darker
// as the band gets steeper, and each at least 3:1 against the white and the map's ground, as
// a line or a bar that carries meaning must be (WCAG 1.4.11).
constexpr unsigned kColours[kGradeBandCount]
    = {0x4e8a3a, 0xb87a00, 0xd2601a, 0xb3301f, 0x7a1712, 0x3c87c2, 0x2d6bb0, 0x22509a, 0x162f66};
constexpr unsigned kNoGradeColour = 0x6b6b6b;

} // namespace

unsigned gradeBandColour(int index)
{
    return index >= 0 && index < kGradeBandCount ? kColours[index] : kNoGradeColour;
}

std::string gradeBandCssColour(int index)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", gradeBandColour(index));
    return text;
}

} // namespace torvel
