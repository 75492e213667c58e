// SPDX-License-Identifier: MIT
#pragma once

// The route map: a plan view of the track with no map tiles (the service works offline),
// drawn by one cairo function so that the result page's SVG and the PDF report's vector
// drawing are the same picture. Its parts: the line coloured by grade band (each segment
// apart), start and finish, a mark every few kilometres, arrows for the direction of travel,
// the places along the way, a scale bar and a north arrow (route_map_layout.h places them).

#include "analysis.h"
#include "drawing_text.h"
#include "map_path.h"

#include <cairo.h>
#include <string>

namespace torvel {

// The distance between kilometre marks: the first of 1, 2, 5, 10, 20 and 50 km, then on
// along the 1-2-5 series, that puts at most 12 marks along distanceM (a mark at every
// multiple short of the finish).
double mapMarkStepM(double distanceM);

struct ScaleBar
{
    double metres = 0; // 1, 2 or 5 times a power of ten
    std::string label; // "500 m", "2 km"
};

// The longest 1-2-5 length that takes at most maxUnits of a drawing whose unit stands for
// metresPerUnit metres.
ScaleBar scaleBarFor(double metresPerUnit, double maxUnits);

// Where the map puts the route in a box of width × height: the projection of the line's
// vertices scaled alike on both axes and centred, with a margin all round.
class MapFrame
{
public:
    MapFrame(const MapPath &path, double width, double height);

    // False when the line has no extent (one point, or all in one place): nothing to draw.
    bool drawable() const { return m_drawable; }
    // A position in the box's units: x to the right, y down, north up.
    PlanePoint toBox(double latitude, double longitude) const;
    double metresPerUnit() const { return 1 / m_scale; }
    // toBox is left + (projected x - west) * scale, top + (north - projected y) * scale.
    const PlaneProjection &projection() const { return m_project; }
    double scale() const { return m_scale; }
    double left() const { return m_left; }
    double top() const { return m_top; }
    double west() const { return m_west; }
    double north() const { return m_north; }

private:
    PlaneProjection m_project;
    double m_scale = 1; // box units per metre
    double m_left = 0, m_top = 0; // where the route's west and north edges go
    double m_west = 0, m_north = 0; // projected, metres
    bool m_drawable = false;
};

// The map's height for a width: the route's shape, from half the width to 0.9 of it.
double routeMapHeight(const Analysis &a, double width);

// Draws the map into the box (0, 0)-(width, height) of cr's user space, its words in the
// sizes of text. Expects hasDrawableMap(a) (report_view.h); else it draws the frame and
// nothing else. Leaves cr's state as found.
void drawRouteMap(cairo_t *cr, const Analysis &a, double width, double height,
                  const DrawingText &text = kReportText);

// How many kilometre marks the map of a shows: none on a route shorter than their step.
std::size_t mapMarkCount(const Analysis &a);

// The map as an SVG element with the given id to inline in a page: no XML declaration, a
// viewBox, a title, no references outside itself, and in data-marco the numbers of its
// MapFrame (scale, left, top, west, north, then the projection's metres per degree east and
// north). Throws std::runtime_error when cairo fails.
std::string routeMapSvg(const Analysis &a, double width = 640, const std::string &id = "mapa",
                        const DrawingText &text = kReportText);

} // namespace torvel
