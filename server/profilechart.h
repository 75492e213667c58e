// SPDX-License-Identifier: MIT
#pragma once

// The elevation profile chart: drawn by one cairo function, so that the result page's SVG and
// the PDF report's vector drawing are the same picture.

#include "analysis.h"

#include <cairo.h>
#include <string>

namespace torvel {

// Draws the chart into the box (0, 0)-(width, height) of cr's user space, in points: altitude
// in m against distance in km, both axes labelled, the index written on it. A track without a
// profile gets the frame, the index and a note instead of a curve. Leaves cr's state as found.
void drawProfileChart(cairo_t *cr, const Analysis &a, double width, double height);

// The chart as an SVG element to inline in a page: no XML declaration, a viewBox, no
// references outside itself.
std::string profileChartSvg(const Analysis &a, double width = 640, double height = 290);

} // namespace torvel
