// SPDX-License-Identifier: MIT
#pragma once

// The PDF report: the result page's figures on as many A4 sheets as they need, the profile
// chart and the route map as vectors, every sheet numbered in its footer. A block of the
// report (a box, a chart, a table's row) never runs across two sheets, nor into the footer.

#include "analysis.h"

#include <cairo.h>
#include <string>

namespace torvel {

// GET /analizado_pdf.asp?id=ID: the whole report as a PDF file. Throws std::runtime_error
// when cairo fails, never returns a truncated PDF.
std::string pdfReport(const Analysis &a);

// A file name for Content-Disposition from the track's name: only [A-Za-z0-9._-], never
// empty, at most 64 characters before ".pdf", which it always ends with.
std::string pdfFileName(const Analysis &a);

constexpr double kA4WidthPt = 595;
constexpr double kA4HeightPt = 842;

// Draws the whole report onto A4 pages of cr (points, origin top left), showing each page;
// returns how many.
int drawReport(cairo_t *cr, const Analysis &a);

} // namespace torvel
