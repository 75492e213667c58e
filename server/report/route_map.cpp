// SPDX-License-Identifier: MIT
#include "route_map.h"

#include "analysis_json.h"
#include "cairo_colour.h"
#include "figures.h"
#include "grade_band_colours.h"
#include "grade_bands.h"
#include "report_view.h"
#include "route_map_layout.h"
#include "svg_output.h"
#include "text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvel {

namespace {

constexpr double kFullTurn = 2 * 3.14159265358979323846;
constexpr double kMargin = 22; // left and right of the route, in the box's units
// Above and below it: the room of the north arrow and of the scale bar, which the line must
// not run under.
constexpr double kMarginTopBottom = 40;
constexpr int kMaxMarks = 12;
constexpr unsigned kBackground = 0xf7f9f5;
constexpr unsigned kStartColour = 0x1b8a2f;
constexpr unsigned kFinishColour = 0xc62828;
constexpr unsigned kInk = 0x222222;
constexpr unsigned kPlaceColour = 0x5b2a86; // a purple no grade band takes

// A 1-2-5 length: "2 km", "500 m", "0.2 m".
std::string lengthText(double metres)
{
    if (metres >= 1000)
        return fixed(metres / 1000, 0) + " km";
    return fixed(metres, metres >= 1 ? 0 : 3) + " m";
}

// The path through the line's vertices first to last.
void traceLine(cairo_t *cr, const MapFrame &frame, const std::vector<MapVertex> &line,
               std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i <= last; ++i) {
        const PlanePoint p = frame.toBox(line[i].latitude, line[i].longitude);
        if (i == first)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
    }
    if (first == last) // a segment of one point still shows as a dot
        cairo_rel_line_to(cr, 0, 0);
}

// Each segment apart: one white casing under the whole of it, then its runs of one grade
// band each in that band's colour.
void drawLines(cairo_t *cr, const MapFrame &frame, const MapPath &path, double s)
{
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const auto &line : path.segments) {
        traceLine(cr, frame, line, 0, line.size() - 1);
        setColour(cr, 0xffffff);
        cairo_set_line_width(cr, 6 * s);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 3 * s);
    for (const auto &line : path.segments) {
        // A vertex's band is that of the line leaving it.
        for (std::size_t i = 0; i + 1 < line.size();) {
            std::size_t j = i + 1;
            while (j + 1 < line.size() && line[j].band == line[i].band)
                ++j;
            traceLine(cr, frame, line, i, j);
            setColour(cr, gradeBandColour(line[i].band));
            cairo_stroke(cr);
            i = j;
        }
    }
}

// A white dot ringed in ink at each kilometre mark.
void drawMarks(cairo_t *cr, const MapLayout &layout, double s)
{
    for (const PlanePoint &p : layout.marks) {
        cairo_arc(cr, p.x, p.y, 3 * s, 0, kFullTurn);
        setColour(cr, 0xffffff);
        cairo_fill_preserve(cr);
        setColour(cr, kInk);
        cairo_set_line_width(cr, 1 * s);
        cairo_stroke(cr);
    }
}

// A dark arrowhead edged in white on the line, pointing the way the route goes.
void drawArrows(cairo_t *cr, const MapLayout &layout, double s)
{
    for (const MapArrow &a : layout.arrows) {
        const double l = 5.5 * s, w = 4 * s;
        const double bx = a.at.x - a.dx * l * 0.5, by = a.at.y - a.dy * l * 0.5;
        cairo_move_to(cr, a.at.x + a.dx * l * 0.6, a.at.y + a.dy * l * 0.6);
        cairo_line_to(cr, bx - a.dy * w, by + a.dx * w);
        cairo_line_to(cr, a.at.x - a.dx * l * 0.15, a.at.y - a.dy * l * 0.15);
        cairo_line_to(cr, bx + a.dy * w, by - a.dx * w);
        cairo_close_path(cr);
        setColour(cr, 0xffffff);
        cairo_set_line_width(cr, 2 * s);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        setColour(cr, kInk);
        cairo_fill(cr);
    }
}

void drawEnds(cairo_t *cr, const MapLayout &layout, double s)
{
    cairo_set_line_width(cr, 2 * s);
    // The finish inside the start's ring, so that a loop shows both.
    cairo_arc(cr, layout.start.x, layout.start.y, 7 * s, 0, kFullTurn);
    setColour(cr, kStartColour);
    cairo_fill_preserve(cr);
    setColour(cr, 0xffffff);
    cairo_stroke(cr);
    cairo_arc(cr, layout.finish.x, layout.finish.y, 4.5 * s, 0, kFullTurn);
    setColour(cr, kFinishColour);
    cairo_fill_preserve(cr);
    setColour(cr, 0xffffff);
    cairo_set_line_width(cr, 1.5 * s);
    cairo_stroke(cr);
}

// A square in the places' colour, edged in white, at each place along the way.
void drawPlaces(cairo_t *cr, const MapLayout &layout, double s)
{
    for (const PlanePoint &p : layout.places) {
        const double half = 4 * s;
        cairo_rectangle(cr, p.x - half, p.y - half, 2 * half, 2 * half);
        setColour(cr, kPlaceColour);
        cairo_fill_preserve(cr);
        setColour(cr, 0xffffff);
        cairo_set_line_width(cr, 1.5 * s);
        cairo_stroke(cr);
    }
}

// The kilometres' figures in ink on white, the places' letters in white on their colour.
void drawLabels(cairo_t *cr, const MapLayout &layout, const DrawingText &text)
{
    const TextStyle style {text.mark, true, TextAlign::Center};
    for (const MapLabel &label : layout.labels) {
        const MapBox &b = label.box;
        cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
        setColour(cr, label.place ? kPlaceColour : 0xffffff, label.place ? 1 : 0.85);
        cairo_fill(cr);
        setColour(cr, label.place ? 0xffffff : kInk);
        drawText(cr, label.text, (b.left + b.right) / 2, b.top, style);
    }
}

void drawScaleBar(cairo_t *cr, const MapFrame &frame, const MapLayout &layout,
                  const DrawingText &text)
{
    const ScaleBar &bar = layout.scaleBar;
    const double length = bar.metres / frame.metresPerUnit();
    const MapBox &box = layout.scaleBox;
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top - 2);
    setColour(cr, 0xffffff, 0.85);
    cairo_fill(cr);
    const double left = box.left + 4, bottom = box.bottom - 6;
    setColour(cr, kInk);
    cairo_rectangle(cr, left, bottom - 3, length, 3);
    cairo_fill(cr);
    cairo_rectangle(cr, left, bottom - 7, 1, 7);
    cairo_rectangle(cr, left + length - 1, bottom - 7, 1, 7);
    cairo_fill(cr);
    drawText(cr, bar.label, left, box.top + 4, TextStyle {text.tick, false});
}

void drawNorthArrow(cairo_t *cr, double width, const DrawingText &text)
{
    const double s = text.scale();
    const double x = width - 18 * s, top = 10;
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x + 6 * s, top + 16 * s);
    cairo_line_to(cr, x, top + 12 * s);
    cairo_line_to(cr, x - 6 * s, top + 16 * s);
    cairo_close_path(cr);
    setColour(cr, kInk);
    cairo_fill(cr);
    drawText(cr, "N", x, top + 17 * s, TextStyle {text.label, true, TextAlign::Center});
}

} // namespace

double mapMarkStepM(double distanceM)
{
    if (!(distanceM > 0) || !std::isfinite(distanceM))
        return 1000;
    // Marks at step, 2 step... short of the finish: at most kMaxMarks for a step of a
    // (kMaxMarks + 1)th of the distance or more.
    return std::max(1000.0, oneTwoFiveAtLeast(distanceM / (kMaxMarks + 1)));
}

ScaleBar scaleBarFor(double metresPerUnit, double maxUnits)
{
    const double metres = oneTwoFiveAtMost(std::max(metresPerUnit * maxUnits, 1e-3));
    return {metres, lengthText(metres)};
}

MapFrame::MapFrame(const MapPath &path, double width, double height) : m_project(path.meanLatitude)
{
    double west = std::numeric_limits<double>::infinity(), east = -west;
    double south = west, north = -west;
    for (const auto &line : path.segments)
        for (const MapVertex &v : line) {
            const PlanePoint p = m_project(v.latitude, v.longitude);
            west = std::min(west, p.x);
            east = std::max(east, p.x);
            south = std::min(south, p.y);
            north = std::max(north, p.y);
        }
    const double spanX = east - west, spanY = north - south;
    m_drawable = std::isfinite(spanX) && std::isfinite(spanY) && (spanX > 0 || spanY > 0);
    if (!m_drawable)
        return;
    const double roomX = std::max(width - 2 * kMargin, 1.0);
    const double roomY = std::max(height - 2 * kMarginTopBottom, 1.0);
    // An axis of no extent leaves the other to set the scale.
    const double byX = spanX > 0 ? roomX / spanX : roomY / spanY;
    const double byY = spanY > 0 ? roomY / spanY : byX;
    m_scale = std::min(byX, byY);
    m_west = west;
    m_north = north;
    m_left = (width - spanX * m_scale) / 2;
    m_top = (height - spanY * m_scale) / 2;
}

PlanePoint MapFrame::toBox(double latitude, double longitude) const
{
    const PlanePoint p = m_project(latitude, longitude);
    return {m_left + (p.x - m_west) * m_scale, m_top + (m_north - p.y) * m_scale};
}

double routeMapHeight(const Analysis &a, double width)
{
    double aspect = 0.7;
    if (a.details) {
        const BoundingBox &b = a.details->bbox;
        const PlaneProjection project(a.details->map.meanLatitude);
        const PlanePoint low = project(b.minLatitude, b.minLongitude);
        const PlanePoint high = project(b.maxLatitude, b.maxLongitude);
        const double dx = high.x - low.x, dy = high.y - low.y;
        if (dx > 0 && std::isfinite(dy))
            aspect = dy / dx;
        else if (dy > 0)
            aspect = 1;
    }
    const double room = width - 2 * kMargin;
    return std::clamp(room * aspect + 2 * kMarginTopBottom, width / 2, width * 0.9);
}

void drawRouteMap(cairo_t *cr, const Analysis &a, double width, double height,
                  const DrawingText &text)
{
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    setColour(cr, kBackground);
    cairo_fill_preserve(cr);
    setColour(cr, 0xcccccc);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (a.details && !a.details->map.segments.empty()) {
        const MapPath &path = a.details->map;
        const MapFrame frame(path, width, height);
        if (frame.drawable()) {
            const MapLayout layout = routeMapLayout(cr, a, frame, width, height, text);
            const double s = text.scale();
            drawLines(cr, frame, path, s);
            drawMarks(cr, layout, s);
            drawArrows(cr, layout, s);
            drawEnds(cr, layout, s);
            drawPlaces(cr, layout, s);
            drawLabels(cr, layout, text);
            drawScaleBar(cr, frame, layout, text);
            drawNorthArrow(cr, width, text);
        }
    }
    cairo_restore(cr);
}

std::size_t mapMarkCount(const Analysis &a)
{
    return a.details && hasDrawableMap(a) ? markCount(a.details->map, a.distanceM) : 0;
}

std::string routeMapSvg(const Analysis &a, double width, const std::string &id,
                        const DrawingText &text)
{
    const double height = std::round(routeMapHeight(a, width));
    std::string frameData;
    if (a.details) {
        // What the page's script needs to put a point of the route on this drawing.
        const MapFrame frame(a.details->map, width, height);
        const PlanePoint origin = frame.projection()(0, 0);
        const PlanePoint degree = frame.projection()(1, 1);
        frameData = " data-marco=\"" + jsonNumber(frame.scale()) + " " + jsonNumber(frame.left())
            + " " + jsonNumber(frame.top()) + " " + jsonNumber(frame.west()) + " "
            + jsonNumber(frame.north()) + " " + jsonNumber(degree.x - origin.x) + " "
            + jsonNumber(degree.y - origin.y) + "\"";
    }
    return inlineSvg(
        {width, height, id + "-",
         "id=\"" + id + "\" class=\"mapa-dibujo\" role=\"img\"" + frameData,
         "Mapa de la ruta, con el norte arriba"},
        [&](cairo_t *cr) { drawRouteMap(cr, a, width, height, text); }, "route map");
}

} // namespace torvel
