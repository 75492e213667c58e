// SPDX-License-Identifier: MIT
#pragma once

// Plain text drawn with pango in DejaVu Sans. Text is set as text, never as markup, so a
// track's name cannot change what is drawn.

#include <cairo.h>
#include <string>

namespace torvel {

enum class TextAlign { Left, Center, Right };

struct TextStyle
{
    double sizePt = 9;
    bool bold = false;
    TextAlign align = TextAlign::Left;
    double maxWidth = -1; // wrap at this width in points; -1 for one line
    int maxLines = 0; // with maxWidth: cut after this many lines with an ellipsis; 0: no cut
};

// Draws UTF-8 text with its top edge at y; x is its left edge, centre or right edge by
// align. Returns the height drawn. Invalid UTF-8 is drawn with replacement marks.
double drawText(cairo_t *cr, const std::string &text, double x, double y, const TextStyle &style);

// The width and height the text would take.
void measureText(cairo_t *cr, const std::string &text, const TextStyle &style, double &width,
                 double &height);

} // namespace torvel
