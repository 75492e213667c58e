// SPDX-License-Identifier: MIT
#include "svg_output.h"

#include "cairo_handles.h"
#include "html_escape.h"

#include <cairo-svg.h>
#include <string_view>

namespace torvel {

namespace {

// Puts prefix right after each occurrence of mark, so that id="glyph0-1" with the prefix "m1-"
// becomes id="m1-glyph0-1"; each search starts one character past the last match.
void prefixAll(std::string &svg, std::string_view mark, const std::string &prefix)
{
    for (auto at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1))
        svg.insert(at + mark.size(), prefix);
}

} // namespace

std::string inlineSvg(const InlineSvg &picture, const std::function<void(cairo_t *)> &draw,
                      const char *what)
{
    std::string svg;
    {
        // cairo writes the document into svg through appendToString; finishDrawing and the block's
        // end complete the surface, so svg is whole before it is searched.
        SurfacePtr surface(cairo_svg_surface_create_for_stream(appendToString, &svg, picture.width,
                                                               picture.height));
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
        ContextPtr cr(cairo_create(surface.get()));
        draw(cr.get());
        finishDrawing(std::move(cr), std::move(surface), what);
    }
    // Everything before "<svg", such as the XML declaration, is cut off; with no svg element the
    // result is empty.
    const auto start = svg.find("<svg");
    if (start == std::string::npos)
        return {};
    svg.erase(0, start);
    for (std::string_view mark : {"id=\"", "href=\"#", "url(#"})
        prefixAll(svg, mark, picture.idPrefix);
    const auto tagEnd = svg.find('>');
    // The title goes in before the attributes, because inserting at 4 first would shift tagEnd.
    if (tagEnd != std::string::npos) {
        svg.insert(tagEnd + 1, "\n<title>" + htmlEscape(picture.title) + "</title>");
        if (!picture.attributes.empty())
            svg.insert(4, " " + picture.attributes);
    }
    return svg;
}

} // namespace torvel
