// SPDX-License-Identifier: MIT
#include "pdf_report.h"

#include "cairo_handles.h"
#include "category.h"
#include "figures.h"
#include "profile_chart.h"
#include "text_layout.h"
#include "valid_utf8.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <memory>
#include <string>
#include <utility>

namespace torvel {

namespace {

constexpr double kMargin = 50;
constexpr double kContentWidth = kA4WidthPt - 2 * kMargin;
constexpr unsigned kGreen = 0x2e6b30;

void setColour(cairo_t *cr, unsigned rgb)
{
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                         (rgb & 0xff) / 255.0);
}

void rule(cairo_t *cr, double y, double width, unsigned colour)
{
    setColour(cr, colour);
    cairo_rectangle(cr, kMargin, y, kContentWidth, width);
    cairo_fill(cr);
}

// The index box; returns its bottom edge.
double drawIndexBox(cairo_t *cr, const Analysis &a, double top)
{
    const double width = 200;
    const double pad = 10;
    const TextStyle small {9, false, TextAlign::Left, width - 2 * pad};
    double y = top + pad;
    // Measure first so that the frame fits whatever the category and the note say.
    double w = 0;
    double h = 0;
    double height = pad;
    measureText(cr, indexLabel(a), TextStyle {10, true, TextAlign::Left, width - 2 * pad}, w, h);
    height += h + 2;
    measureText(cr, indexText(a), TextStyle {34, true}, w, h);
    height += h;
    if (!a.category.empty()) {
        measureText(cr, "Categoría: " + a.category, small, w, h);
        height += h + 2;
    }
    measureText(cr, "Cuesta lo mismo que caminar " + indexText(a) + " km en llano.", small, w, h);
    height += h + 4 + pad;

    cairo_rectangle(cr, kMargin, top, width, height);
    setColour(cr, 0xf1f7ee);
    cairo_fill_preserve(cr);
    setColour(cr, kGreen);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    setColour(cr, kGreen);
    y += drawText(cr, indexLabel(a), kMargin + pad, y,
                  TextStyle {10, true, TextAlign::Left, width - 2 * pad})
        + 2;
    setColour(cr, 0x222222);
    y += drawText(cr, indexText(a), kMargin + pad, y, TextStyle {34, true});
    if (!a.category.empty())
        y += drawText(cr, "Categoría: " + a.category, kMargin + pad, y, small) + 2;
    setColour(cr, 0x444444);
    drawText(cr, "Cuesta lo mismo que caminar " + indexText(a) + " km en llano.", kMargin + pad, y,
             small);
    return top + height;
}

// The figures as a two-column table right of the index box; returns its bottom edge.
double drawFigures(cairo_t *cr, const Analysis &a, double top)
{
    const double left = kMargin + 220;
    const double right = kMargin + kContentWidth;
    double y = top;
    setColour(cr, kGreen);
    y += drawText(cr, "Datos de la ruta", left, y, TextStyle {11, true}) + 4;
    for (const Figure &f : reportFigures(a)) {
        setColour(cr, 0x444444);
        const double h = drawText(cr, f.label, left, y, TextStyle {9.5});
        setColour(cr, 0x111111);
        drawText(cr, f.value, right, y, TextStyle {9.5, true, TextAlign::Right});
        y += h + 3;
        setColour(cr, 0xe2e2e2);
        cairo_rectangle(cr, left, y - 1.5, right - left, 0.5);
        cairo_fill(cr);
    }
    return y;
}

double drawGradeBands(cairo_t *cr, const Analysis &a, double top)
{
    if (a.gradeBands.empty())
        return top;
    double y = top;
    setColour(cr, kGreen);
    y += drawText(cr, "Pendientes", kMargin, y, TextStyle {11, true}) + 4;
    const double barLeft = kMargin + 270;
    const double barWidth = kContentWidth - 270;
    for (const GradeBand &band : a.gradeBands) {
        setColour(cr, 0x333333);
        const double h = drawText(cr, gradeBandLabel(band), kMargin, y, TextStyle {9});
        drawText(cr, fixed(band.sharePct, 1) + " %", barLeft - 10, y,
                 TextStyle {9, true, TextAlign::Right});
        const double share = barShare(band);
        setColour(cr,
                  band.direction == GradeBand::Direction::Up         ? 0xc8643b
                      : band.direction == GradeBand::Direction::Down ? 0x3b7dc8
                                                                     : 0x8bbf73);
        cairo_rectangle(cr, barLeft, y + 2, barWidth * share / 100, h - 4);
        cairo_fill(cr);
        y += h + 3;
    }
    return y;
}

// The grade bands and what the figures mean, from top; returns the bottom edge.
double drawClosingSections(cairo_t *cr, const Analysis &a, double top)
{
    double y = drawGradeBands(cr, a, top) + 12;
    // What the figures mean, for a reader who has only the paper.
    setColour(cr, kGreen);
    y += drawText(cr, "Cómo leer el resultado", kMargin, y, TextStyle {11, true}) + 4;
    setColour(cr, 0x333333);
    const TextStyle paragraph {8.5, false, TextAlign::Left, kContentWidth};
    y += drawText(cr, indexExplanation(), kMargin, y, paragraph) + 4;
    y += drawText(cr, categoryExplanation(), kMargin, y, paragraph);
    return y;
}

// How far down a drawing from 0 reaches, measured by drawing it where nothing is kept.
template<typename Draw> double heightOf(Draw draw)
{
    SurfacePtr scratch(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    ContextPtr cr(cairo_create(scratch.get()));
    return draw(cr.get());
}

} // namespace

void drawReportPage(cairo_t *cr, const Analysis &a)
{
    double y = kMargin - 10;
    setColour(cr, kGreen);
    y += drawText(cr, "TORVEL · INFORME DE LA RUTA", kMargin, y, TextStyle {9, true}) + 4;
    setColour(cr, 0x111111);
    // A name of any length keeps the page to one sheet: three lines at most.
    y += drawText(cr, displayName(a), kMargin, y,
                  TextStyle {18, true, TextAlign::Left, kContentWidth, 3});
    setColour(cr, 0x555555);
    y += drawText(cr, "Formato " + formatLabel(a.format), kMargin, y, TextStyle {9}) + 6;
    rule(cr, y, 2, kGreen);
    y += 14;

    const double boxBottom = drawIndexBox(cr, a, y);
    const double figuresBottom = drawFigures(cr, a, y);
    y = std::max(boxBottom, figuresBottom) + 10;

    const std::string note = lowerBoundNote(a);
    if (!note.empty()) {
        setColour(cr, 0x7a5a00);
        y += drawText(cr, note, kMargin, y, TextStyle {9, false, TextAlign::Left, kContentWidth})
            + 8;
    }

    // The chart takes what the page has left once the sections below it have their room, so
    // that a long name or a note never pushes them into the footer.
    const double footerTop = kA4HeightPt - kMargin;
    const double below
        = heightOf([&](cairo_t *measure) { return drawClosingSections(measure, a, 0); });
    setColour(cr, kGreen);
    y += drawText(cr, "Perfil", kMargin, y, TextStyle {11, true}) + 4;
    const double captionRoom = 4 + 10 + 12;
    const double chartHeight = std::clamp(footerTop - 8 - y - captionRoom - below, 120.0, 230.0);
    cairo_save(cr);
    cairo_translate(cr, kMargin, y);
    drawProfileChart(cr, a, kContentWidth, chartHeight);
    cairo_restore(cr);
    y += chartHeight + 4;
    setColour(cr, 0x555555);
    y += drawText(cr, chartCaption(a), kMargin, y, TextStyle {8}) + 12;

    drawClosingSections(cr, a, y);

    rule(cr, kA4HeightPt - kMargin + 6, 0.5, 0x999999);
    setColour(cr, 0x777777);
    drawText(cr, "Servicio Torvel · índice de dificultad de rutas", kMargin,
             kA4HeightPt - kMargin + 10, TextStyle {8});
}

std::string pdfReport(const Analysis &a)
{
    std::string pdf;
    {
        SurfacePtr surface(
            cairo_pdf_surface_create_for_stream(appendToString, &pdf, kA4WidthPt, kA4HeightPt));
        const std::string title = validUtf8("Torvel: " + displayName(a));
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                       "Servicio Torvel");
        ContextPtr cr(cairo_create(surface.get()));
        drawReportPage(cr.get(), a);
        cairo_show_page(cr.get());
        finishDrawing(std::move(cr), std::move(surface), "PDF report");
    }
    return pdf;
}

std::string pdfFileName(const Analysis &a)
{
    // Latin letters with accents (UTF-8, two bytes from 0xC3) written without them.
    static const char *const latin1 = "AAAAAAACEEEEIIII" // C3 80..8F
                                      "DNOOOOOx0UUUUYPs" // C3 90..9F
                                      "aaaaaaaceeeeiiii" // C3 A0..AF
                                      "dnooooo-0uuuuypy"; // C3 B0..BF
    std::string base;
    const std::string &name = a.name;
    for (std::size_t i = 0; i < name.size() && base.size() < 64; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        char out = '_';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.')
            out = static_cast<char>(c);
        else if (c == 0xC3 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0xBF) {
                out = latin1[next - 0x80];
                ++i;
            }
        } else if (c >= 0x80) {
            // Other UTF-8 sequences: skip the continuation bytes, keep one separator.
            while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80)
                ++i;
        }
        if (out == '_' && (base.empty() || base.back() == '_'))
            continue;
        base += out;
    }
    // No leading dots (hidden files) and no trailing separators before the extension.
    const auto first = base.find_first_not_of("._-");
    base = first == std::string::npos ? std::string() : base.substr(first);
    while (!base.empty() && (base.back() == '_' || base.back() == '.' || base.back() == '-'))
        base.pop_back();
    if (base.empty())
        base = "torvel";
    return base + ".pdf";
}

} // namespace torvel
