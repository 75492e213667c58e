// SPDX-License-Identifier: MIT
#include "pdf_report.h"

#include "cairo_colour.h"
#include "cairo_handles.h"
#include "category.h"
#include "figures.h"
#include "grade_band_colours.h"
#include "grade_bands.h"
#include "profile_chart.h"
#include "report_view.h"
#include "route_map.h"
#include "text_layout.h"
#include "valid_utf8.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace torvel {

namespace {

constexpr double kMargin = 50;
constexpr double kContentWidth = kA4WidthPt - 2 * kMargin;
constexpr double kTop = kMargin - 10;
// The footer's rule lies 6 pt below this; nothing else is drawn past it.
constexpr double kBottom = kA4HeightPt - kMargin;
constexpr double kChartHeight = 210;
constexpr unsigned kGreen = 0x2e6b30;
// The index's and the walking time's boxes, and the figures beside each.
constexpr double kBoxWidth = 200;
constexpr double kBoxTextWidth = kBoxWidth - 20; // inside its padding
constexpr double kBesideBox = kMargin + 220;
// A note that goes with a table, or stands for one the route has no rows for.
constexpr unsigned kTableNoteColour = 0x444444;

void rule(cairo_t *cr, double y, double width, unsigned colour)
{
    setColour(cr, colour);
    cairo_rectangle(cr, kMargin, y, kContentWidth, width);
    cairo_fill(cr);
}

const TextStyle kHeading {11, true};
const TextStyle kCaption {8, false, TextAlign::Left, kContentWidth};
const TextStyle kNote {9, false, TextAlign::Left, kContentWidth};
constexpr double kRowHeight = 14;

double heading(cairo_t *cr, const std::string &text, double y)
{
    setColour(cr, kGreen);
    return drawText(cr, text, kMargin, y, kHeading) + 4;
}

double textHeight(cairo_t *cr, const std::string &text, const TextStyle &style)
{
    double w = 0, h = 0;
    measureText(cr, text, style, w, h);
    return h;
}

// A piece of the report that stays on one sheet. Tables are a heading, a header and one
// piece per row, so that a long one runs on over several sheets with its header repeated.
struct Block
{
    std::function<double(cairo_t *, double y)> draw; // draws at y; returns the height drawn
    // The height draw will take, where it is known without drawing (the charts, whose every
    // point would otherwise be drawn twice); else the block is drawn where nothing is kept.
    std::function<double(cairo_t *)> measure;
    double height = 0;
    double spaceAfter = 0;
    bool keepWithNext = false; // a heading: never the last thing on a sheet
    const Block *header = nullptr; // a table row: the header to repeat atop a new sheet
};

using Blocks = std::vector<std::unique_ptr<Block>>;

Block &add(Blocks &blocks, std::function<double(cairo_t *, double)> draw, double spaceAfter = 12)
{
    blocks.push_back(std::make_unique<Block>());
    blocks.back()->draw = std::move(draw);
    blocks.back()->spaceAfter = spaceAfter;
    return *blocks.back();
}

double drawHeader(cairo_t *cr, const ReportView &v, double top)
{
    double y = top;
    setColour(cr, kGreen);
    y += drawText(cr, "TORVEL · INFORME DE LA RUTA", kMargin, y, TextStyle {9, true}) + 4;
    setColour(cr, 0x111111);
    // A name of any length keeps to three lines.
    y += drawText(cr, v.name, kMargin, y, TextStyle {18, true, TextAlign::Left, kContentWidth, 3});
    setColour(cr, 0x555555);
    y += drawText(cr, "Formato " + v.format, kMargin, y, TextStyle {9}) + 6;
    rule(cr, y, 2, kGreen);
    return y + 2 - top;
}

using BoxLines = std::vector<std::pair<std::string, TextStyle>>; // each a text and its style

// A framed box of lines at left, width wide, the first line in green as its heading.
double drawBox(cairo_t *cr, double left, double top, double width, const BoxLines &lines,
               unsigned fill)
{
    const double pad = 10;
    double height = 2 * pad;
    for (const auto &[text, style] : lines) {
        double w = 0, h = 0;
        measureText(cr, text, style, w, h);
        height += h + 2;
    }
    cairo_rectangle(cr, left, top, width, height);
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    setColour(cr, kGreen);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    double y = top + pad;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        setColour(cr, i == 0 ? kGreen : 0x222222);
        y += drawText(cr, lines[i].first, left + pad, y, lines[i].second) + 2;
    }
    return height;
}

// Figures as label and value rows between left and right; returns the height.
double drawFigureRows(cairo_t *cr, const std::vector<Figure> &figures, double left, double right,
                      double top, double size = 9.5)
{
    double y = top;
    for (const Figure &f : figures) {
        setColour(cr, 0x444444);
        const double h = drawText(cr, f.label, left, y,
                                  TextStyle {size, false, TextAlign::Left, right - left - 90});
        setColour(cr, 0x111111);
        drawText(cr, f.value, right, y, TextStyle {size, true, TextAlign::Right});
        y += h + 3;
        setColour(cr, 0xe2e2e2);
        cairo_rectangle(cr, left, y - 1.5, right - left, 0.5);
        cairo_fill(cr);
    }
    return y - top;
}

// A box at the margin and, beside it, figures under their title; returns the taller's height.
double drawBoxBesideFigures(cairo_t *cr, double top, const BoxLines &lines, unsigned fill,
                            const std::string &title, const std::vector<Figure> &figures)
{
    const double box = drawBox(cr, kMargin, top, kBoxWidth, lines, fill);
    setColour(cr, kGreen);
    double beside = drawText(cr, title, kBesideBox, top, TextStyle {11, true}) + 4;
    beside += drawFigureRows(cr, figures, kBesideBox, kMargin + kContentWidth, top + beside);
    return std::max(box, beside);
}

// The index box and the route's figures beside it.
double drawSummary(cairo_t *cr, const ReportView &v, double top)
{
    const TextStyle small {9, false, TextAlign::Left, kBoxTextWidth};
    BoxLines lines = {{v.indexLabel, TextStyle {10, true, TextAlign::Left, kBoxTextWidth}},
                      {v.indexValue, TextStyle {34, true}}};
    if (!v.category.empty())
        lines.push_back({"Categoría: " + v.category, small});
    lines.push_back({v.equivalence, small});
    lines.emplace_back(v.elevationSource, small);
    return drawBoxBesideFigures(cr, top, lines, 0xf1f7ee, "Datos de la ruta", v.figures);
}

// The walking time and the effort beside the figures of the route walked the other way.
double drawWalking(cairo_t *cr, const ReportView &v, double top)
{
    const TextStyle small {9, false, TextAlign::Left, kBoxTextWidth};
    BoxLines lines = {{v.timeLabel, TextStyle {10, true, TextAlign::Left, kBoxTextWidth}},
                      {v.timeValue, TextStyle {22, true, TextAlign::Left, kBoxTextWidth}},
                      {v.effort + " (" + v.effortWords + ")", small}};
    if (!v.pace.empty())
        lines.push_back({v.paceLabel + ": " + v.pace, small});
    if (!v.timeNote.empty())
        lines.push_back({v.timeNote, TextStyle {8, false, TextAlign::Left, kBoxTextWidth}});
    return drawBoxBesideFigures(cr, top, lines, 0xffffff, v.reverseTitle, v.reverse);
}

double drawNote(cairo_t *cr, const std::string &text, double y, unsigned colour = 0x7a5a00)
{
    setColour(cr, colour);
    return drawText(cr, text, kMargin, y, kNote);
}

double drawProfile(cairo_t *cr, const Analysis &a, double top)
{
    double y = top + heading(cr, "Perfil", top);
    cairo_save(cr);
    cairo_translate(cr, kMargin, y);
    drawProfileChart(cr, a, kContentWidth, kChartHeight);
    cairo_restore(cr);
    y += kChartHeight + 4;
    setColour(cr, 0x555555);
    y += drawText(cr, chartCaption(a), kMargin, y, kCaption);
    return y - top;
}

double profileHeight(cairo_t *cr, const Analysis &a)
{
    return textHeight(cr, "Perfil", kHeading) + 4 + kChartHeight + 4
        + textHeight(cr, chartCaption(a), kCaption);
}

double mapHeight(const Analysis &a)
{
    return std::min(routeMapHeight(a, kContentWidth), 400.0);
}

double drawMap(cairo_t *cr, const Analysis &a, const ReportView &v, double top)
{
    double y = top + heading(cr, "Mapa", top);
    if (!v.hasMap)
        return y - top + drawNote(cr, v.mapNote, y);
    const double height = mapHeight(a);
    cairo_save(cr);
    cairo_translate(cr, kMargin, y);
    drawRouteMap(cr, a, kContentWidth, height);
    cairo_restore(cr);
    y += height + 4;
    setColour(cr, 0x555555);
    y += drawText(cr, v.mapCaption, kMargin, y, kCaption);
    return y - top;
}

double mapBlockHeight(cairo_t *cr, const Analysis &a, const ReportView &v)
{
    const double title = textHeight(cr, "Mapa", kHeading) + 4;
    if (!v.hasMap)
        return title + textHeight(cr, v.mapNote, kNote);
    return title + mapHeight(a) + 4 + textHeight(cr, v.mapCaption, kCaption);
}

// Where a table's columns end (the first starts at the margin and is left-aligned, the others
// are right-aligned at their end), as fractions of the content's width.
struct Columns
{
    std::vector<double> ends;
    double x(std::size_t c) const { return kMargin + ends[c] * kContentWidth; }
};

double drawRow(cairo_t *cr, const Columns &columns, const std::vector<std::string> &cells, double y,
               bool bold, unsigned shade = 0)
{
    const double height = 14;
    if (shade) {
        cairo_rectangle(cr, kMargin, y, kContentWidth, height);
        setColour(cr, shade);
        cairo_fill(cr);
    }
    setColour(cr, bold ? 0x333333 : 0x111111);
    for (std::size_t c = 0; c < cells.size() && c < columns.ends.size(); ++c) {
        const TextStyle style {8.5, bold, c == 0 ? TextAlign::Left : TextAlign::Right};
        drawText(cr, cells[c], c == 0 ? kMargin + 2 : columns.x(c) - 2, y + 2, style);
    }
    setColour(cr, 0xe2e2e2);
    cairo_rectangle(cr, kMargin, y + height - 0.5, kContentWidth, 0.5);
    cairo_fill(cr);
    return height;
}

// A table's heading, header and rows as blocks; cells(i) are row i's texts.
template<typename Cells>
void addTable(Blocks &blocks, const std::string &title, const std::vector<std::string> &headings,
              Columns columns, std::size_t rows, Cells cells,
              const std::function<unsigned(std::size_t)> &shade)
{
    add(
        blocks, [title](cairo_t *cr, double y) { return heading(cr, title, y); }, 0)
        .keepWithNext
        = true;
    Block &header = add(
        blocks,
        [headings, columns](cairo_t *cr, double y) {
            return drawRow(cr, columns, headings, y, true, 0xeef3eb);
        },
        0);
    header.keepWithNext = true;
    header.measure = [](cairo_t *) { return kRowHeight; };
    for (std::size_t i = 0; i < rows; ++i) {
        Block &row = add(
            blocks,
            [columns, cells, shade, i](cairo_t *cr, double y) {
                return drawRow(cr, columns, cells(i), y, false, shade(i));
            },
            i + 1 == rows ? 12 : 0);
        row.header = &header;
        row.measure = [](cairo_t *) { return kRowHeight; };
    }
}

double drawGradeBands(cairo_t *cr, const Analysis &a, double top)
{
    double y = top + heading(cr, "Pendientes", top);
    const double barLeft = kMargin + 270;
    const double barWidth = kContentWidth - 270;
    for (const GradeBand &band : a.gradeBands) {
        setColour(cr, 0x333333);
        const double h = drawText(cr, gradeBandLabel(band), kMargin, y, TextStyle {9});
        drawText(cr, fixed(band.sharePct, 1) + " %", barLeft - 10, y,
                 TextStyle {9, true, TextAlign::Right});
        setColour(cr, gradeBandColour(gradeBandIndex(band)));
        cairo_rectangle(cr, barLeft, y + 2, barWidth * barShare(band) / 100, h - 4);
        cairo_fill(cr);
        y += h + 3;
    }
    return y - top;
}

double drawExplanation(cairo_t *cr, double top)
{
    double y = top + heading(cr, "Cómo leer el resultado", top);
    setColour(cr, 0x333333);
    const TextStyle paragraph {8.5, false, TextAlign::Left, kContentWidth};
    for (const std::string &text : {indexExplanation(), timeExplanation(), categoryExplanation()})
        y += drawText(cr, text, kMargin, y, paragraph) + 4;
    return y - top;
}

// The report's head: the title, the index and the walking time, and the notes on them.
void addSummary(Blocks &blocks, const ReportView &v)
{
    add(
        blocks, [&v](cairo_t *cr, double y) { return drawHeader(cr, v, y); }, 14);
    add(blocks, [&v](cairo_t *cr, double y) { return drawSummary(cr, v, y); });
    if (!v.timeValue.empty())
        add(blocks, [&v](cairo_t *cr, double y) { return drawWalking(cr, v, y); });
    for (const std::string *note : {&v.lowerBoundNote, &v.detailsMissingNote})
        if (!note->empty())
            add(
                blocks, [note](cairo_t *cr, double y) { return drawNote(cr, *note, y); }, 8);
}

// A table's heading with, in place of its rows, the note that says why it has none.
void addTitleAndNote(Blocks &blocks, const std::string &title, const std::string &note)
{
    add(blocks, [&title, &note](cairo_t *cr, double y) {
        const double h = heading(cr, title, y);
        return h + drawNote(cr, note, y + h, kTableNoteColour);
    });
}

void addClimbs(Blocks &blocks, const ReportView &v)
{
    if (v.climbs.empty())
        return addTitleAndNote(blocks, v.climbsTitle, v.climbsNote);
    std::vector<std::string> headings;
    for (std::size_t c = 0; c < kClimbColumns; ++c)
        headings.push_back(climbsHeading(c));
    addTable(
        blocks, v.climbsTitle, headings, Columns {{0.22, 0.35, 0.50, 0.61, 0.80, 1.0}},
        v.climbs.size(),
        [&v](std::size_t i) {
            const ClimbRow &r = v.climbs[i];
            return std::vector<std::string> {r.number + (r.steepest ? "  (la más empinada)" : ""),
                                             r.startKm,
                                             r.lengthKm,
                                             r.gain,
                                             r.meanGrade,
                                             r.maxGrade};
        },
        [&v](std::size_t i) { return v.climbs[i].steepest ? 0xfdf0e6u : 0u; });
    if (!v.climbsNote.empty())
        add(blocks, [&v](cairo_t *cr, double y) {
            return drawNote(cr, v.climbsNote, y, kTableNoteColour);
        });
}

// Without the walker's times the elapsed column is left out.
void addSplits(Blocks &blocks, const ReportView &v)
{
    if (v.splits.empty())
        return addTitleAndNote(blocks, v.splitsTitle, v.splitsNote);
    std::vector<std::string> headings;
    const std::size_t columns = v.splitsHaveElapsed ? kSplitColumns : kSplitColumnsWithoutTimes;
    for (std::size_t c = 0; c < columns; ++c)
        headings.push_back(splitsHeading(c));
    addTable(
        blocks, v.splitsTitle, headings,
        v.splitsHaveElapsed ? Columns {{0.14, 0.25, 0.36, 0.58, 0.79, 1.0}}
                            : Columns {{0.25, 0.45, 0.65, 1.0}},
        v.splits.size(),
        [&v, columns](std::size_t i) {
            const SplitRow &r = v.splits[i];
            std::vector<std::string> cells {r.stretch,   r.gain,    r.loss,
                                            r.estimated, r.elapsed, r.total};
            cells.resize(columns);
            return cells;
        },
        [](std::size_t) { return 0u; });
    if (!v.splitsNote.empty())
        add(blocks, [&v](cairo_t *cr, double y) {
            return drawNote(cr, v.splitsNote, y, kTableNoteColour);
        });
}

// The places along the way, lettered as the map marks them; none: no table.
void addPlaces(Blocks &blocks, const ReportView &v)
{
    if (v.places.empty())
        return;
    std::vector<std::string> headings;
    for (std::size_t c = 0; c < kPlaceColumns; ++c)
        headings.push_back(placesHeading(c));
    addTable(
        blocks, v.placesTitle, headings, Columns {{0.62, 0.82, 1.0}}, v.places.size(),
        [&v](std::size_t i) {
            const PlaceRow &r = v.places[i];
            return std::vector<std::string> {r.letter + "  " + r.name, r.km, r.elevation};
        },
        [](std::size_t) { return 0u; });
}

// The report in the order it is read; an analysis kept before the route's details has no map,
// climbs or splits.
Blocks reportBlocks(const Analysis &a, const ReportView &v)
{
    Blocks blocks;
    addSummary(blocks, v);
    add(blocks, [&a](cairo_t *cr, double y) { return drawProfile(cr, a, y); }).measure
        = [&a](cairo_t *cr) { return profileHeight(cr, a); };
    if (v.detailsMissingNote.empty()) {
        add(blocks, [&a, &v](cairo_t *cr, double y) { return drawMap(cr, a, v, y); }).measure
            = [&a, &v](cairo_t *cr) { return mapBlockHeight(cr, a, v); };
        addClimbs(blocks, v);
        addSplits(blocks, v);
        addPlaces(blocks, v);
    }
    if (!a.gradeBands.empty())
        add(blocks, [&a](cairo_t *cr, double y) { return drawGradeBands(cr, a, y); });
    add(blocks, [](cairo_t *cr, double y) { return drawExplanation(cr, y); });
    return blocks;
}

// The blocks on each sheet, with the top of each.
using Sheet = std::vector<std::pair<const Block *, double>>;

std::vector<Sheet> paginate(const Blocks &blocks)
{
    // Heights measured by drawing where nothing is kept.
    SurfacePtr scratch(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    ContextPtr measure(cairo_create(scratch.get()));
    for (const auto &block : blocks)
        block->height
            = block->measure ? block->measure(measure.get()) : block->draw(measure.get(), 0);

    std::vector<Sheet> sheets(1);
    double y = kTop;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block &block = *blocks[i];
        // A heading goes with what follows it, as far as the first thing that may be last.
        double needed = block.height;
        for (std::size_t k = i; k + 1 < blocks.size() && blocks[k]->keepWithNext; ++k)
            needed += blocks[k]->spaceAfter + blocks[k + 1]->height;
        if (y + needed > kBottom && !sheets.back().empty()) {
            sheets.emplace_back();
            y = kTop;
            if (block.header) {
                sheets.back().emplace_back(block.header, y);
                y += block.header->height;
            }
        }
        sheets.back().emplace_back(&block, y);
        y += block.height + block.spaceAfter;
    }
    return sheets;
}

void drawFooter(cairo_t *cr, int page, int pages)
{
    rule(cr, kBottom + 6, 0.5, 0x999999);
    setColour(cr, 0x777777);
    drawText(cr, "Servicio Torvel · índice de dificultad de rutas", kMargin, kBottom + 10,
             TextStyle {8});
    drawText(cr, "Página " + std::to_string(page) + " de " + std::to_string(pages),
             kMargin + kContentWidth, kBottom + 10, TextStyle {8, false, TextAlign::Right});
}

} // namespace

int drawReport(cairo_t *cr, const Analysis &a)
{
    const ReportView v = reportView(a);
    const Blocks blocks = reportBlocks(a, v);
    const std::vector<Sheet> sheets = paginate(blocks);
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        for (const auto &[block, top] : sheets[s])
            block->draw(cr, top);
        drawFooter(cr, int(s + 1), int(sheets.size()));
        cairo_show_page(cr);
    }
    return int(sheets.size());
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
        drawReport(cr.get(), a);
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
