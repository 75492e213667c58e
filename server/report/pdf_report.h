// SPDX-License-Identifier: MIT
#pragma once

// The PDF report: one A4 page with the result page's figures and the profile chart as
// vectors.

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

// Draws the whole report onto one A4 page of cr (points, origin top left).
void drawReportPage(cairo_t *cr, const Analysis &a);

} // namespace torvel
