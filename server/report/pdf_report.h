// SPDX-License-Identifier: MIT
#pragma once

// The PDF report's layout on an A4 page; pdfReport and pdfFileName of pages.h are built on it.

#include "analysis.h"

#include <cairo.h>

namespace torvel {

constexpr double kA4WidthPt = 595;
constexpr double kA4HeightPt = 842;

// Draws the whole report onto one A4 page of cr (points, origin top left).
void drawReportPage(cairo_t *cr, const Analysis &a);

} // namespace torvel
