// SPDX-License-Identifier: MIT
#include "grade_band_colours.h"

#include "grade_bands.h"

#include <cstdio>

namespace torvel {

namespace {

// Flat green; oranges to dark red for climbing; light to dark blues for descending, each
// darker as the band gets steeper.
constexpr unsigned kColours[kGradeBandCount]
    = {0x8bbf73, 0xf0b45a, 0xe07b39, 0xc8462b, 0x8e1f1a, 0x8ec3ea, 0x4f93d6, 0x2f64b0, 0x1c3a78};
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
