// SPDX-License-Identifier: MIT
#pragma once

// The result page's drawings: the profile with the climbs, and the map with its legend, each
// drawn at the width of every layout of the page (iestilos.css) so that its words keep their
// size; and the data the page's script (resultado.js) moves them with.

#include "analysis.h"
#include "map_tiles.h"
#include "report_view.h"

#include <string>

namespace torvel {

// The profile's and the map's sections, with climbsSection (the climbs' table) under the
// profile. Throws std::runtime_error when cairo fails to draw.
std::string drawingsSection(const Analysis &a, const ReportView &v,
                            const std::string &climbsSection, const MapTiles &tiles);

// The route for the page's script as a JSON script element (id="datos-ruta"): the profile,
// the listed climbs, the map's line, the places. Empty for an analysis without details.
std::string routeDataScript(const Analysis &a);

// The scripts of the result page: Leaflet's only with tiles.
std::string resultScripts(const MapTiles &tiles);

// The style sheet links the result page needs beside its own inline style: Leaflet's with
// tiles, else none.
std::string resultStyleLinks(const MapTiles &tiles);

} // namespace torvel
