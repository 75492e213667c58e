// SPDX-License-Identifier: MIT
#include "route_map_layout.h"

#include "figures.h"
#include "text_layout.h"

#include <algorithm>
#include <cmath>

namespace torvel {

namespace {

// Half the side of each mark's box, in the report's units (the page's grow with its words).
constexpr double kStartHalf = 8; // the start's ring, 7 with its white edge
constexpr double kFinishHalf = 5.5;
constexpr double kDotHalf = 4;
constexpr double kArrowHalf = 6;
constexpr double kPlaceHalf = 5.5;

MapBox around(PlanePoint p, double half)
{
    return {p.x - half, p.y - half, p.x + half, p.y + half};
}

// The position at route distance x along a line whose vertices carry their route distances;
// at is where the last search ended (searches go forward).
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

// The route distances of the kilometre marks and of the arrows between them: an arrow halfway
// between two marks, or in the middle of a route too short for any mark.
struct Spots
{
    std::vector<double> marks, arrows;
};

Spots spotsOf(const MapPath &path, double distanceM)
{
    Spots spots;
    const double step = mapMarkStepM(distanceM);
    // No farther than the line runs: a file may claim a distance of any size.
    const double end = std::min(distanceM, path.segments.back().back().routeM);
    if (!(end > 0) || !std::isfinite(end))
        return spots;
    for (double k = 1; k * step < end; ++k)
        spots.marks.push_back(k * step);
    if (spots.marks.empty())
        spots.arrows.push_back(end / 2);
    for (double k = 0; (k + 0.5) * step < end && !spots.marks.empty(); ++k)
        spots.arrows.push_back((k + 0.5) * step);
    // Only where a segment runs: no mark in a gap between two.
    auto onLine = [&](double x) {
        return std::any_of(path.segments.begin(), path.segments.end(), [x](const auto &line) {
            return line.size() >= 2 && line.front().routeM <= x && x < line.back().routeM;
        });
    };
    spots.marks.erase(std::remove_if(spots.marks.begin(), spots.marks.end(),
                                     [&](double x) { return !onLine(x); }),
                      spots.marks.end());
    spots.arrows.erase(std::remove_if(spots.arrows.begin(), spots.arrows.end(),
                                      [&](double x) { return !onLine(x); }),
                       spots.arrows.end());
    return spots;
}

// Calls each(x, line, at) for each route distance of xs (in increasing order) on the path,
// with the segment's line that holds it.
template<typename Each>
void atDistances(const MapPath &path, const std::vector<double> &xs, Each each)
{
    for (const auto &line : path.segments) {
        if (line.size() < 2)
            continue;
        std::size_t at = 0;
        for (const double x : xs)
            if (line.front().routeM <= x && x < line.back().routeM)
                each(x, line, at);
    }
}

// Puts a label of the given size beside the mark at p (whose box is half wide) where it covers
// no mark and no label and stays in the drawing; false when there is no such place.
bool placeLabel(MapLayout &layout, MapLabel label, PlanePoint p, double half, double w, double h,
                double width, double height)
{
    for (const double gap : {1.0, 6.0, 12.0}) {
        const double side = half + gap;
        const double candidates[][2] = {
            {p.x + side, p.y - h - side / 2},     {p.x + side, p.y + side / 2 - 2},
            {p.x - side - w, p.y - h - side / 2}, {p.x - side - w, p.y + side / 2 - 2},
            {p.x - w / 2, p.y - side - h},        {p.x - w / 2, p.y + side},
        };
        for (const auto &c : candidates) {
            const MapBox box {c[0], c[1], c[0] + w, c[1] + h};
            if (box.left < 1 || box.top < 1 || box.right > width - 1 || box.bottom > height - 1)
                continue;
            auto hits = [&](const MapBox &other) { return box.overlaps(other); };
            if (std::any_of(layout.markers.begin(), layout.markers.end(), hits))
                continue;
            if (std::any_of(layout.labels.begin(), layout.labels.end(),
                            [&](const MapLabel &l) { return hits(l.box); }))
                continue;
            label.box = box;
            layout.labels.push_back(std::move(label));
            return true;
        }
    }
    return false;
}

} // namespace

std::size_t markCount(const MapPath &path, double distanceM)
{
    return path.segments.empty() ? 0 : spotsOf(path, distanceM).marks.size();
}

std::string placeLetter(std::size_t index)
{
    std::string letters;
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

MapLayout routeMapLayout(cairo_t *cr, const Analysis &a, const MapFrame &frame, double width,
                         double height, const DrawingText &text)
{
    MapLayout layout;
    const MapPath &path = a.details->map;
    const double s = text.scale();
    const MapVertex &start = path.segments.front().front();
    const MapVertex &finish = path.segments.back().back();
    layout.start = frame.toBox(start.latitude, start.longitude);
    layout.finish = frame.toBox(finish.latitude, finish.longitude);
    layout.markers.push_back(around(layout.start, kStartHalf * s));
    layout.markers.push_back(around(layout.finish, kFinishHalf * s));

    // The north arrow at the top right, the scale bar at the bottom left.
    const double northX = width - 18 * s;
    double nw = 0, nh = 0;
    measureText(cr, "N", TextStyle {text.label, true}, nw, nh);
    layout.markers.push_back({northX - 7 * s, 9, northX + 7 * s, 10 + 17 * s + nh});
    layout.scaleBar = scaleBarFor(frame.metresPerUnit(), width / 4);
    const double barLength = layout.scaleBar.metres / frame.metresPerUnit();
    double sw = 0, sh = 0;
    measureText(cr, layout.scaleBar.label, TextStyle {text.tick, false}, sw, sh);
    layout.scaleBox = {6, height - 10 - sh - 12, 6 + std::max(barLength, sw) + 8, height - 4};
    layout.markers.push_back(layout.scaleBox);

    const Spots spots = spotsOf(path, a.distanceM);
    atDistances(path, spots.marks, [&](double x, const auto &line, std::size_t &at) {
        layout.marks.push_back(along(frame, line, at, x));
        layout.markers.push_back(around(layout.marks.back(), kDotHalf * s));
    });
    const double nudge = std::max(a.distanceM / 400, 1e-3); // to read the way the line goes
    atDistances(path, spots.arrows, [&](double x, const auto &line, std::size_t &at) {
        std::size_t ahead = at;
        const PlanePoint p = along(frame, line, at, x);
        std::size_t behind = 0;
        const PlanePoint from
            = along(frame, line, behind, std::max(x - nudge, line.front().routeM));
        const PlanePoint to = along(frame, line, ahead, std::min(x + nudge, line.back().routeM));
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        if (!(length > 0))
            return;
        layout.arrows.push_back({p, (to.x - from.x) / length, (to.y - from.y) / length});
        layout.markers.push_back(around(p, kArrowHalf * s));
    });
    for (const RoutePlace &place : a.details->places) {
        layout.places.push_back(frame.toBox(place.latitude, place.longitude));
        layout.markers.push_back(around(layout.places.back(), kPlaceHalf * s));
    }

    // The places' letters first: the list below the map names them.
    const TextStyle style {text.mark, true};
    for (std::size_t i = 0; i < layout.places.size(); ++i) {
        const std::string letter = placeLetter(i);
        double w = 0, h = 0;
        measureText(cr, letter, style, w, h);
        if (!placeLabel(layout, {letter, {}, true}, layout.places[i], kPlaceHalf * s, w + 4, h,
                        width, height))
            ++layout.leftOut;
    }
    for (std::size_t i = 0; i < layout.marks.size(); ++i) {
        const std::string figure = fixed(spots.marks.at(i) / 1000, 0);
        double w = 0, h = 0;
        measureText(cr, figure, style, w, h);
        if (!placeLabel(layout, {figure, {}, false}, layout.marks[i], kDotHalf * s, w + 3, h, width,
                        height))
            ++layout.leftOut;
    }
    return layout;
}

} // namespace torvel
