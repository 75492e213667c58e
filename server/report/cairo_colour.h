// SPDX-License-Identifier: MIT
#pragma once

#include <cairo.h>

namespace torvel {

// Sets cairo's source to the colour 0xRRGGBB at opacity alpha: the drawings write their
// colours as the style sheet writes them.
inline void setColour(cairo_t *cr, unsigned rgb, double alpha = 1)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                          (rgb & 0xff) / 255.0, alpha);
}

} // namespace torvel
