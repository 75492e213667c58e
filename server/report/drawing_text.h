// SPDX-License-Identifier: MIT
#pragma once

// The sizes of the words in the profile chart and the route map: the PDF report's in points,
// and the page's in CSS pixels, where each drawing is made at the width it is shown at and no
// word is under 11 px.

namespace torvel {

struct DrawingText
{
    double tick; // the axes' figures, the scale bar
    double label; // the axes' names, the north arrow's N
    double number; // the climbs' numbers on the profile
    double badge; // the index on the profile
    double mark; // the kilometre marks' and the places' labels on the map

    // How much larger than the report's the words are: the room the drawing gives them.
    double scale() const { return tick / 8.5; }
};

constexpr DrawingText kReportText {8.5, 9, 7.5, 10, 8};
constexpr DrawingText kPageText {11, 11.5, 11, 12, 11};

} // namespace torvel
