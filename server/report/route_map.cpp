// SPDX-License-Identifier: MIT
#include "route_map.h"

#include "cairo_colour.h"
#include "figures.h"
#include "grade_band_colours.h"
#include "grade_bands.h"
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

// A 1-2-5 length: "2 km", "500 m", "0.2 m".
std::string lengthText(double metres)
{
    if (metres >= 1000)
        return fixed(metres / 1000, 0) + " km";
    return fixed(metres, metres >= 1 ? 0 : 3) + " m";
}

// The position at route distance x along a line whose vertices carry their route distances.
PlanePoint along(const MapFrame &frame, const std::vector<MapVertex> &line, std::size_t &at,
                 double x)
{
    while (at + 1 < line.size() && line[at + 1].routeM < x)
        ++at;
    const MapVertex &a = line[at];
    const MapVertex &b = line[std::min(at + 1, line.size() - 1)];
    const double span = b.routeM - a.routeM;
    const double w = span > 0 ? std::clamp((x - a.routeM) / span, 0.0, 1.0) : 0.0;
    return frame.toBox(a.latitude + (b.latitude - a.latitude) * w,
                       a.longitude + (b.longitude - a.longitude) * w);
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
void drawLines(cairo_t *cr, const MapFrame &frame, const MapPath &path)
{
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const auto &line : path.segments) {
        traceLine(cr, frame, line, 0, line.size() - 1);
        setColour(cr, 0xffffff);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 3);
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

void drawMarks(cairo_t *cr, const MapFrame &frame, const MapPath &path, double distanceM)
{
    const double step = mapMarkStepM(distanceM);
    const TextStyle style {8, true};
    for (const auto &line : path.segments) {
        if (line.size() < 2)
            continue;
        std::size_t at = 0;
        const double first = std::max(1.0, std::ceil(line.front().routeM / step));
        for (double k = first; k * step < line.back().routeM && k * step < distanceM; ++k) {
            const PlanePoint p = along(frame, line, at, k * step);
            cairo_arc(cr, p.x, p.y, 3, 0, kFullTurn);
            setColour(cr, 0xffffff);
            cairo_fill_preserve(cr);
            setColour(cr, kInk);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            const std::string label = fixed(k * step / 1000, 0);
            double w = 0, h = 0;
            measureText(cr, label, style, w, h);
            cairo_rectangle(cr, p.x + 4, p.y - h - 2, w + 3, h);
            setColour(cr, 0xffffff, 0.8);
            cairo_fill(cr);
            setColour(cr, kInk);
            drawText(cr, label, p.x + 5.5, p.y - h - 2, style);
        }
    }
}

void drawEnds(cairo_t *cr, const MapFrame &frame, const MapPath &path)
{
    const MapVertex &start = path.segments.front().front();
    const MapVertex &finish = path.segments.back().back();
    const PlanePoint s = frame.toBox(start.latitude, start.longitude);
    const PlanePoint f = frame.toBox(finish.latitude, finish.longitude);
    cairo_set_line_width(cr, 2);
    // The finish inside the start's ring, so that a loop shows both.
    cairo_arc(cr, s.x, s.y, 7, 0, kFullTurn);
    setColour(cr, kStartColour);
    cairo_fill_preserve(cr);
    setColour(cr, 0xffffff);
    cairo_stroke(cr);
    cairo_arc(cr, f.x, f.y, 4.5, 0, kFullTurn);
    setColour(cr, kFinishColour);
    cairo_fill_preserve(cr);
    setColour(cr, 0xffffff);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void drawScaleBar(cairo_t *cr, const MapFrame &frame, double width, double height)
{
    const ScaleBar bar = scaleBarFor(frame.metresPerUnit(), width / 4);
    const double length = bar.metres / frame.metresPerUnit();
    const TextStyle style {8.5, false};
    double w = 0, h = 0;
    measureText(cr, bar.label, style, w, h);
    const double left = 10, bottom = height - 10;
    cairo_rectangle(cr, left - 4, bottom - h - 12, std::max(length, w) + 8, h + 16);
    setColour(cr, 0xffffff, 0.85);
    cairo_fill(cr);
    setColour(cr, kInk);
    cairo_rectangle(cr, left, bottom - 3, length, 3);
    cairo_fill(cr);
    cairo_rectangle(cr, left, bottom - 7, 1, 7);
    cairo_rectangle(cr, left + length - 1, bottom - 7, 1, 7);
    cairo_fill(cr);
    drawText(cr, bar.label, left, bottom - 8 - h, style);
}

void drawNorthArrow(cairo_t *cr, double width)
{
    const double x = width - 18, top = 10;
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x + 6, top + 16);
    cairo_line_to(cr, x, top + 12);
    cairo_line_to(cr, x - 6, top + 16);
    cairo_close_path(cr);
    setColour(cr, kInk);
    cairo_fill(cr);
    drawText(cr, "N", x, top + 17, TextStyle {9, true, TextAlign::Center});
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
    m_scale = std::min(spanX > 0 ? roomX / spanX : std::numeric_limits<double>::infinity(),
                       spanY > 0 ? roomY / spanY : std::numeric_limits<double>::infinity());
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

void drawRouteMap(cairo_t *cr, const Analysis &a, double width, double height)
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
            drawLines(cr, frame, path);
            drawMarks(cr, frame, path, a.distanceM);
            drawEnds(cr, frame, path);
            drawScaleBar(cr, frame, width, height);
            drawNorthArrow(cr, width);
        }
    }
    cairo_restore(cr);
}

std::string routeMapSvg(const Analysis &a, double width)
{
    const double height = std::round(routeMapHeight(a, width));
    return inlineSvg(
        {width, height, "mapa-", "id=\"mapa\" role=\"img\"",
         "Mapa de la ruta, con el norte arriba"},
        [&](cairo_t *cr) { drawRouteMap(cr, a, width, height); }, "route map");
}

} // namespace torvel
