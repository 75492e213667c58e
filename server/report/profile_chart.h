// SPDX-License-Identifier: MIT
#pragma once

// The elevation profile chart: drawn by one cairo function, so that the result page's SVG and
// the PDF report's vector drawing are the same picture.

#include "analysis.h"
#include "drawing_text.h"

#include <cairo.h>
#include <string>
#include <utility>
#include <vector>

namespace torvel {

using ProfilePoints = std::vector<std::pair<double, double>>; // [distance m, altitude m]

// The profile cut down to what `columns` columns across the chart can show: per column its
// lowest and highest point in route order, and the route's last point. A 1000 km route keeps
// its shape, not its 10 000 bins, so the page and the report stay small. Expects columns > 0.
ProfilePoints profileEnvelope(const ProfilePoints &profile, double distanceEndM, int columns);

// A climb's number on the chart, as the climbs' table numbers it, and its box.
struct ClimbNumber
{
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Where drawProfileChart puts the listed climbs' numbers (none without a curve): every listed
// climb's, each over its climb, none over another.
std::vector<ClimbNumber> profileClimbNumbers(const Analysis &a, double width, double height,
                                             const DrawingText &text = kReportText);

// Draws the chart into the box (0, 0)-(width, height) of cr's user space, in points: altitude
// in m against distance in km, both axes labelled, the climbs shaded and numbered, the index
// written on it, the words in the sizes of text. A track without a profile gets the frame,
// the index and a note instead of a curve. Leaves cr's state as found.
void drawProfileChart(cairo_t *cr, const Analysis &a, double width, double height,
                      const DrawingText &text = kReportText);

// The chart as an SVG element with the given id to inline in a page: no XML declaration, a
// viewBox, no references outside itself. Beside a curve, data-ejes holds the plot's edges in
// the drawing's units and what they stand for: left, right, top, bottom, then km at the left
// and right edges and m at the bottom and top.
std::string profileChartSvg(const Analysis &a, double width = 640, double height = 290,
                            const std::string &id = "perfil",
                            const DrawingText &text = kReportText);

} // namespace torvel
