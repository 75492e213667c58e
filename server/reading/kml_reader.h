// SPDX-License-Identifier: MIT
#pragma once

// KML (OGC KML 2.2 and Google Earth's older 2.0, 2.1 and 2.2 namespaces): every LineString
// (also within a MultiGeometry) and every gx:Track (also within a gx:MultiTrack) is a
// segment, in the document's order; Polygons are areas, not part of the route, and a
// Placemark's Points its places: the track's waypoints, under the Placemark's name.
// Altitudes clamped to the ground (the default) that are all 0 are no altitudes. The name is
// that of the first Placemark with a line, else the Document's.

#include "format_reader.h"

namespace torvel {

class KmlReader final : public FormatReader
{
public:
    // format: what the track is labelled; a KMZ's document is read as KML.
    explicit KmlReader(TrackFormat format = TrackFormat::Kml) : m_format(format) { }
    ReadResult read(std::istream &in, const ReadContext &context) override;

private:
    TrackFormat m_format;
};

} // namespace torvel
