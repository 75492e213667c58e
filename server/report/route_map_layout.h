// SPDX-License-Identifier: MIT
#pragma once

// Where the route map's marks go before a line is drawn: the start and the finish, a mark every
// few kilometres, the arrows of the direction of travel, the places along the way, the north
// arrow and the scale bar, and beside them their labels, each put where it covers no mark and
// no other label, or left out.

#include "analysis.h"
#include "drawing_text.h"
#include "route_map.h"

#include <cairo.h>
#include <string>
#include <vector>

namespace torvel {

struct MapBox
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool overlaps(const MapBox &other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

struct MapArrow
{
    PlanePoint at; // in the box's units
    double dx = 1, dy = 0; // the way the route goes there, a unit vector
};

struct MapLabel
{
    std::string text;
    MapBox box; // its background, the text inside it with a pad
    bool place = false; // a place's letter, else a kilometre's figure
};

struct MapLayout
{
    PlanePoint start, finish;
    std::vector<PlanePoint> marks; // a dot each
    std::vector<MapArrow> arrows;
    std::vector<PlanePoint> places; // in the order of the places' list
    std::vector<MapBox> markers; // every mark's box: ends, dots, arrows, places, N, scale bar
    std::vector<MapLabel> labels; // the labels kept
    std::size_t leftOut = 0; // labels with no room
    ScaleBar scaleBar;
    MapBox scaleBox; // the scale bar's background
};

// How many kilometre marks the map of path shows along distanceM.
std::size_t markCount(const MapPath &path, double distanceM);

// The letter of the place at `index` of the places' list: "A" … "Z", "AA" …
std::string placeLetter(std::size_t index);

// The layout of the map of a in the box (0, 0)-(width, height), its words measured with cr.
// Expects frame to be MapFrame(a.details->map, width, height) and drawable.
MapLayout routeMapLayout(cairo_t *cr, const Analysis &a, const MapFrame &frame, double width,
                         double height, const DrawingText &text);

} // namespace torvel
