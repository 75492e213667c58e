// SPDX-License-Identifier: MIT
#include "profile_chart.h"

#include "analysis_json.h"
#include "cairo_colour.h"
#include "cairo_handles.h"
#include "climbs.h"
#include "figures.h"
#include "report_view.h"
#include "svg_output.h"
#include "text_layout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace torvel {

namespace {

constexpr double kHalfTurn = 3.14159265358979323846;

// A step of 1, 2 or 5 times a power of ten that cuts span into about `wanted` parts.
double niceStep(double span, int wanted)
{
    return span > 0 ? oneTwoFiveAtLeast(span / wanted) : 1;
}

// What a chart can place: finite, and within what a route on Earth reaches. A file may claim
// any figure; an absurd one must not stall the tick loops or poison cairo with NaN.
bool placeable(double km, double metres)
{
    return std::isfinite(km) && std::isfinite(metres) && km >= 0 && km < 1e6
        && std::fabs(metres) < 1e5;
}

std::string tickText(double value, double step)
{
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
    return fixed(value, decimals);
}

// The axes' names, and the note in the curve's place.
TextStyle labelStyle(const DrawingText &text)
{
    return {text.label, false, TextAlign::Center, -1};
}

struct Plot
{
    double left, top, right, bottom; // the plot area, in points
    double x0, x1, y0, y1; // what its edges stand for: km and m
    double xStep, yStep; // between grid lines: km and m

    double x(double km) const { return left + (km - x0) / (x1 - x0) * (right - left); }
    double y(double m) const { return bottom - (m - y0) / (y1 - y0) * (bottom - top); }
};

void drawIndexBadge(cairo_t *cr, const Analysis &a, double right, double top,
                    const DrawingText &sizes)
{
    const std::string text = indexLabel(a) + ": " + indexText(a);
    const TextStyle style {sizes.badge, true, TextAlign::Left, -1};
    double w = 0;
    double h = 0;
    measureText(cr, text, style, w, h);
    const double pad = 5;
    const double x = right - w - 2 * pad - 6;
    const double y = top + 6;
    cairo_rectangle(cr, x, y, w + 2 * pad, h + 2 * pad);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill_preserve(cr);
    setColour(cr, 0x2e6b30);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    drawText(cr, text, x + pad, y + pad, style);
}

// The climbs the page lists, shaded across the plot; the steepest darker.
void shadeClimbs(cairo_t *cr, const Analysis &a, const Plot &plot)
{
    if (!a.details || a.details->climbs.empty())
        return;
    const std::vector<Climb> &climbs = a.details->climbs;
    const std::size_t steepest = *steepestClimb(climbs);
    for (const std::size_t c : listedClimbs(climbs, kMaxClimbRows)) {
        const double from = plot.x(climbs[c].startM / 1000);
        const double to = plot.x((climbs[c].startM + climbs[c].lengthM) / 1000);
        if (!std::isfinite(from) || !std::isfinite(to))
            continue;
        cairo_rectangle(cr, from, plot.top, std::max(to - from, 0.5), plot.bottom - plot.top);
        cairo_set_source_rgba(cr, 0.88, 0.48, 0.22, c == steepest ? 0.30 : 0.16);
        cairo_fill(cr);
    }
}

// The plot area in the box (0, 0)-(width, height) and what its axes stand for: the whole route
// across, and upright its altitudes, or 0 to 100 m when there is no curve to draw.
Plot chartScales(const Analysis &a, bool hasCurve, double width, double height, double scale)
{
    double kmMax = placeable(a.distanceM / 1000.0, 0) ? a.distanceM / 1000.0 : 0;
    double zMin = 0;
    double zMax = 100;
    if (hasCurve) {
        zMin = zMax = a.profile->front().second;
        for (const auto &[d, z] : *a.profile) {
            kmMax = std::max(kmMax, d / 1000.0);
            zMin = std::min(zMin, z);
            zMax = std::max(zMax, z);
        }
        // A flat route still gets a readable band of altitudes around it.
        if (zMax - zMin < 20) {
            const double mid = (zMax + zMin) / 2;
            zMin = mid - 10;
            zMax = mid + 10;
        }
    }
    if (!(kmMax > 0))
        kmMax = 1;

    // Head room above the highest point keeps the index's label off the curve.
    zMax += (zMax - zMin) * 0.2;
    const double yStep = niceStep(zMax - zMin, 5);
    const double xStep = niceStep(kmMax, 8);
    // The margins hold the axes' words, which the page's drawings make larger.
    Plot plot {58 * scale,
               12,
               width - 14,
               height - 40 * scale,
               0,
               kmMax,
               std::floor(zMin / yStep) * yStep,
               std::ceil(zMax / yStep) * yStep,
               xStep,
               yStep};
    if (plot.y1 <= plot.y0)
        plot.y1 = plot.y0 + yStep;
    return plot;
}

// Grid lines and their tick labels, counted rather than stepped so that rounding cannot add or
// drop one. The altitudes are labelled only beside a curve.
void drawGrid(cairo_t *cr, const Plot &plot, bool labelAltitudes, const DrawingText &text)
{
    const TextStyle altitudeTick {text.tick, false, TextAlign::Right, -1};
    const TextStyle distanceTick {text.tick, false, TextAlign::Center, -1};
    cairo_set_line_width(cr, 0.5);
    const long yTicks = std::lround((plot.y1 - plot.y0) / plot.yStep);
    for (long i = 0; i <= yTicks; ++i) {
        const double v = plot.y0 + static_cast<double>(i) * plot.yStep;
        setColour(cr, 0xdddddd);
        cairo_move_to(cr, plot.left, plot.y(v));
        cairo_line_to(cr, plot.right, plot.y(v));
        cairo_stroke(cr);
        if (labelAltitudes) {
            setColour(cr, 0x444444);
            drawText(cr, tickText(v, plot.yStep), plot.left - 5, plot.y(v) - 6 * text.scale(),
                     altitudeTick);
        }
    }
    const auto xTicks = static_cast<long>(std::floor(plot.x1 / plot.xStep + 1e-3));
    for (long i = 0; i <= xTicks; ++i) {
        const double v = static_cast<double>(i) * plot.xStep;
        setColour(cr, 0xdddddd);
        cairo_move_to(cr, plot.x(v), plot.top);
        cairo_line_to(cr, plot.x(v), plot.bottom);
        cairo_stroke(cr);
        setColour(cr, 0x444444);
        drawText(cr, tickText(v, plot.xStep), plot.x(v), plot.bottom + 4, distanceTick);
    }
}

// Every listed climb's number as the table numbers it, over its middle in the lowest row above
// the axis where it covers no other number.
std::vector<ClimbNumber> climbNumbers(cairo_t *cr, const Analysis &a, const Plot &plot,
                                      const DrawingText &text)
{
    std::vector<ClimbNumber> numbers;
    if (!a.details || a.details->climbs.empty())
        return numbers;
    const std::vector<Climb> &climbs = a.details->climbs;
    const std::vector<std::size_t> listed = listedClimbs(climbs, kMaxClimbRows);
    const TextStyle style {text.number, true, TextAlign::Center};
    std::vector<double> rowEnds; // the right edge of the last number in each row
    for (std::size_t row = 0; row < listed.size(); ++row) {
        const Climb &c = climbs[listed[row]];
        const double middle = plot.x((c.startM + c.lengthM / 2) / 1000);
        if (!std::isfinite(middle))
            continue;
        ClimbNumber number {std::to_string(row + 1)};
        double w = 0, h = 0;
        measureText(cr, number.text, style, w, h);
        w += 4;
        const double left = std::clamp(middle - w / 2, plot.left + 1,
                                       std::max(plot.left + 1, plot.right - w - 1));
        std::size_t lane = 0;
        while (lane < rowEnds.size() && rowEnds[lane] + 1 > left)
            ++lane;
        const double lanes = std::max(1.0, std::floor((plot.bottom - plot.top) / (h + 3)));
        if (static_cast<double>(lane) >= lanes) // every row full: the one with the most room
            lane = static_cast<std::size_t>(std::min_element(rowEnds.begin(), rowEnds.end())
                                            - rowEnds.begin());
        if (lane == rowEnds.size())
            rowEnds.push_back(0);
        rowEnds[lane] = left + w;
        const double top = plot.bottom - 2 - static_cast<double>(lane + 1) * (h + 3);
        number.left = left;
        number.top = top;
        number.right = left + w;
        number.bottom = top + h + 1;
        numbers.push_back(number);
    }
    return numbers;
}

// The climbs' numbers in ink on white, edged in the climbs' brown.
void numberClimbs(cairo_t *cr, const Analysis &a, const Plot &plot, const DrawingText &text)
{
    const TextStyle style {text.number, true, TextAlign::Center};
    for (const ClimbNumber &n : climbNumbers(cr, a, plot, text)) {
        cairo_rectangle(cr, n.left, n.top, n.right - n.left, n.bottom - n.top);
        setColour(cr, 0xffffff, 0.92);
        cairo_fill_preserve(cr);
        setColour(cr, 0x8e3b12);
        cairo_set_line_width(cr, 0.75);
        cairo_stroke(cr);
        setColour(cr, 0x222222);
        drawText(cr, n.text, (n.left + n.right) / 2, n.top, style);
    }
}

// Adds the points to the current path, as lines from where it stands.
void traceCurve(cairo_t *cr, const ProfilePoints &points, const Plot &plot)
{
    for (const auto &[d, z] : points)
        cairo_line_to(cr, plot.x(d / 1000.0), plot.y(z));
}

// The area under the profile, then the profile itself, cut down to what the plot's width shows.
void drawCurve(cairo_t *cr, const ProfilePoints &profile, const Plot &plot)
{
    const ProfilePoints points
        = profileEnvelope(profile, plot.x1 * 1000, static_cast<int>(plot.right - plot.left));
    cairo_move_to(cr, plot.x(0), plot.bottom);
    cairo_line_to(cr, plot.x(0), plot.y(points.front().second));
    traceCurve(cr, points, plot);
    cairo_line_to(cr, plot.x(points.back().first / 1000.0), plot.bottom);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.55, 0.75, 0.45, 0.45);
    cairo_fill(cr);

    cairo_move_to(cr, plot.x(0), plot.y(points.front().second));
    traceCurve(cr, points, plot);
    setColour(cr, 0x2e6b30);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// In the curve's place: why there is none.
void drawMissingCurveNote(cairo_t *cr, const Plot &plot, bool hasData, const DrawingText &text)
{
    setColour(cr, 0x666666);
    drawText(cr,
             hasData ? "Altitudes fuera de escala: no se dibuja el perfil"
                     : "Sin datos de altitud: no hay perfil",
             (plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2 - 6, labelStyle(text));
}

// The axes along the plot's left and bottom edges, and what each measures.
void drawAxes(cairo_t *cr, const Plot &plot, double height, const DrawingText &text)
{
    setColour(cr, 0x333333);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, plot.left, plot.top);
    cairo_line_to(cr, plot.left, plot.bottom);
    cairo_line_to(cr, plot.right, plot.bottom);
    cairo_stroke(cr);
    drawText(cr, "Distancia (km)", (plot.left + plot.right) / 2, height - 17 * text.scale(),
             labelStyle(text));
    cairo_save(cr);
    cairo_translate(cr, 4, (plot.top + plot.bottom) / 2);
    cairo_rotate(cr, -kHalfTurn / 2);
    drawText(cr, "Altitud (m)", 0, 0, labelStyle(text));
    cairo_restore(cr);
}

} // namespace

ProfilePoints profileEnvelope(const ProfilePoints &profile, double distanceEndM, int columns)
{
    if (profile.size() <= 2 * static_cast<std::size_t>(columns) || !(distanceEndM > 0))
        return profile;
    ProfilePoints out;
    out.reserve(2 * columns + 4);
    // The route's start and end stay where they are, whatever their columns held.
    out.push_back(profile.front());
    std::size_t i = 0;
    while (i < profile.size()) {
        const auto column = static_cast<long>(profile[i].first / distanceEndM * columns);
        std::size_t low = i;
        std::size_t high = i;
        std::size_t j = i;
        for (; j < profile.size()
             && static_cast<long>(profile[j].first / distanceEndM * columns) == column;
             ++j) {
            if (profile[j].second < profile[low].second)
                low = j;
            if (profile[j].second > profile[high].second)
                high = j;
        }
        for (const std::size_t k : {std::min(low, high), std::max(low, high)})
            if (out.back() != profile[k])
                out.push_back(profile[k]);
        i = j;
    }
    if (out.back() != profile.back())
        out.push_back(profile.back());
    return out;
}

bool hasProfileCurve(const Analysis &a)
{
    return a.profile && !a.profile->empty()
        && std::all_of(a.profile->begin(), a.profile->end(),
                       [](const auto &p) { return placeable(p.first / 1000.0, p.second); });
}

void drawProfileChart(cairo_t *cr, const Analysis &a, double width, double height,
                      const DrawingText &text)
{
    cairo_save(cr);
    setColour(cr, 0xffffff);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);

    const bool hasData = a.profile && !a.profile->empty();
    const bool hasCurve = hasProfileCurve(a);
    const Plot plot = chartScales(a, hasCurve, width, height, text.scale());
    drawGrid(cr, plot, hasCurve, text);
    if (hasCurve) {
        shadeClimbs(cr, a, plot);
        drawCurve(cr, *a.profile, plot);
        numberClimbs(cr, a, plot, text);
    } else {
        drawMissingCurveNote(cr, plot, hasData, text);
    }
    drawAxes(cr, plot, height, text);
    drawIndexBadge(cr, a, plot.right, plot.top, text);
    cairo_restore(cr);
}

std::vector<ClimbNumber> profileClimbNumbers(const Analysis &a, double width, double height,
                                             const DrawingText &text)
{
    if (!hasProfileCurve(a))
        return {};
    SurfacePtr scratch(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    ContextPtr cr(cairo_create(scratch.get()));
    return climbNumbers(cr.get(), a, chartScales(a, true, width, height, text.scale()), text);
}

std::string profileChartSvg(const Analysis &a, double width, double height, const std::string &id,
                            const DrawingText &text)
{
    std::string attributes = "id=\"" + id + "\" class=\"perfil-dibujo\" role=\"img\"";
    if (hasProfileCurve(a)) {
        // What the page's script needs to read a point of the curve off this drawing.
        const Plot plot = chartScales(a, true, width, height, text.scale());
        attributes += " data-ejes=\"" + jsonNumber(plot.left) + " " + jsonNumber(plot.right) + " "
            + jsonNumber(plot.top) + " " + jsonNumber(plot.bottom) + " " + jsonNumber(plot.x0) + " "
            + jsonNumber(plot.x1) + " " + jsonNumber(plot.y0) + " " + jsonNumber(plot.y1) + "\"";
    }
    return inlineSvg(
        {width, height, id + "-", attributes,
         "Perfil de altitud: altitud (m) frente a distancia (km). " + indexLabel(a) + ": "
             + indexText(a)},
        [&](cairo_t *cr) { drawProfileChart(cr, a, width, height, text); }, "profile chart");
}

} // namespace torvel
