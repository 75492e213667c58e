// SPDX-License-Identifier: MIT
#pragma once

// GeoJSON (RFC 7946): a FeatureCollection, a Feature or a bare geometry. Each LineString, and
// each line of a MultiLineString (also within a GeometryCollection), is a segment in the
// file's order; polygons are areas, not part of the route, and a Feature's Points and
// MultiPoints its places: the track's waypoints, under its properties.name (or title).
// Times are a Feature's properties.coordTimes (or times), one per position; the name is the
// properties.name (or title) of the first Feature with a line. Read as it streams (nlohmann's
// SAX parser), with the nesting and every token bounded.

#include "format_reader.h"

namespace torvel {

class GeoJsonReader final : public FormatReader
{
public:
    // JSON objects and arrays nest at most this deep: a MultiPolygon's positions, the
    // deepest GeoJSON there is, lie eight levels down in a FeatureCollection. Our parser's
    // stack of them stays small however the file nests.
    static constexpr int kMaxDepth = 64;

    ReadResult read(std::istream &in, const ReadContext &context) override;
};

} // namespace torvel
