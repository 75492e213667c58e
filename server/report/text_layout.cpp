// SPDX-License-Identifier: MIT
#include "text_layout.h"

#include "valid_utf8.h"

#include <memory>
#include <pango/pangocairo.h>

namespace torvel {

namespace {

// Deleters for the unique_ptrs: the layout is released with g_object_unref and the font
// description with pango_font_description_free, on every path out of makeLayout.
struct GObjectRelease
{
    void operator()(void *object) const { g_object_unref(object); }
};
struct FontDescriptionRelease
{
    void operator()(PangoFontDescription *d) const { pango_font_description_free(d); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectRelease>;

LayoutPtr makeLayout(cairo_t *cr, const std::string &text, const TextStyle &style)
{
    LayoutPtr layout(pango_cairo_create_layout(cr));
    std::unique_ptr<PangoFontDescription, FontDescriptionRelease> font(
        pango_font_description_from_string("DejaVu Sans"));
    // Pango sizes are in its fixed-point units, so sizePt is multiplied by PANGO_SCALE; the size
    // is absolute, in cairo's user units.
    pango_font_description_set_absolute_size(font.get(), style.sizePt * PANGO_SCALE);
    pango_font_description_set_weight(font.get(),
                                      style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font.get());
    // Without a positive maxWidth the text is never wrapped, and maxLines has no effect.
    if (style.maxWidth > 0) {
        pango_layout_set_width(layout.get(), static_cast<int>(style.maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        if (style.maxLines > 0) {
            // A negative height in Pango is a count of lines; text beyond that many lines ends in
            // an ellipsis.
            pango_layout_set_height(layout.get(), -style.maxLines);
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        }
    }
    // pango_layout_set_text never reads markup.
    const std::string valid = validUtf8(text);
    pango_layout_set_text(layout.get(), valid.data(), static_cast<int>(valid.size()));
    return layout;
}

} // namespace

void measureText(cairo_t *cr, const std::string &text, const TextStyle &style, double &width,
                 double &height)
{
    LayoutPtr layout = makeLayout(cr, text, style);
    int w = 0;
    int h = 0;
    // The layout's size comes back in Pango units and is divided by PANGO_SCALE to return to user
    // units.
    pango_layout_get_size(layout.get(), &w, &h);
    width = static_cast<double>(w) / PANGO_SCALE;
    height = static_cast<double>(h) / PANGO_SCALE;
}

double drawText(cairo_t *cr, const std::string &text, double x, double y, const TextStyle &style)
{
    LayoutPtr layout = makeLayout(cr, text, style);
    int w = 0;
    int h = 0;
    pango_layout_get_size(layout.get(), &w, &h);
    const double width = static_cast<double>(w) / PANGO_SCALE;
    double left = x;
    // x is the left edge, the centre or the right edge, depending on align; for example, centred
    // text 40 wide at x = 100 starts at 80.
    if (style.align == TextAlign::Center)
        left = x - width / 2;
    else if (style.align == TextAlign::Right)
        left = x - width;
    cairo_move_to(cr, left, y);
    pango_cairo_show_layout(cr, layout.get());
    // Clears the current point left by cairo_move_to, so the next path drawn does not begin there.
    cairo_new_path(cr);
    // The height is returned so that callers can place the next line below this one.
    return static_cast<double>(h) / PANGO_SCALE;
}

} // namespace torvel
