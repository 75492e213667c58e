// SPDX-License-Identifier: MIT
#pragma once

// A cairo drawing as an SVG element to inline in an HTML page, so that the page's charts are
// drawn by the same functions as the PDF report's.

#include <cairo.h>
#include <functional>
#include <string>

namespace torvel {

struct InlineSvg
{
    double width = 0; // px
    double height = 0;
    // Put before every id of the drawing and every reference to one: cairo names its glyphs
    // alike in every drawing ("glyph0-1"), and a page holds several drawings.
    std::string idPrefix;
    std::string attributes; // added to the svg element, e.g. id="mapa"
    std::string title; // plain text, for screen readers and search
};

// draw(cr) into the box (0, 0)-(width, height), as one svg element with a viewBox and no XML
// declaration (not allowed inside an HTML page). Throws std::runtime_error when cairo fails,
// naming what.
std::string inlineSvg(const InlineSvg &svg, const std::function<void(cairo_t *)> &draw,
                      const char *what);

} // namespace torvel
