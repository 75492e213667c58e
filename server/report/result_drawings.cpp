// SPDX-License-Identifier: MIT
#include "result_drawings.h"

#include "analysis_json.h"
#include "climbs.h"
#include "figures.h"
#include "grade_band_colours.h"
#include "grade_bands.h"
#include "html_escape.h"
#include "profile_chart.h"
#include "route_map.h"
#include "route_map_layout.h"

#include <algorithm>
#include <cstddef>
#include <functional>

namespace torvel {

namespace {

// The page's layouts (iestilos.css) and the widths their drawings are made at: the least
// width each is shown at, so that a drawing is only ever scaled up (at most about twice) and
// its words are never under 11 px.
struct Layout
{
    // It also becomes the suffix of the drawings' ids, e.g. "perfil-medio" or "mapa-ancho".
    const char *name; // the CSS class that shows it, and the ids' suffix
    double profileWidth;
    double profileHeight;
    double mapWidth;
};

// Each drawing is made once per entry, in this order. Each copy sits in its own div with the
// entry's class.
constexpr Layout kLayouts[] = {
    {"angosto", 296, 230, 296}, // under 600 px: one column at 320 px less the page's padding
    {"medio", 560, 250, 560}, // from 600 px: one column at 600 px less the padding
    {"ancho", 386, 230, 308}, // from 760 px: the profile and the map side by side
};

// At most this many points of the profile and vertices of the map go to the script: a
// pixel's worth on any screen.
constexpr int kScriptProfileColumns = 1000;
// The map's vertices are thinned to roughly this count in routeDataScript.
constexpr std::size_t kScriptMapVertices = 2000;

// draw is called once per layout, so each drawing is rendered three times. All the copies sit
// inside one "<kind>-vista" div.
std::string versions(const std::string &kind,
                     const std::function<std::string(const Layout &)> &draw)
{
    std::string html;
    for (const Layout &layout : kLayouts)
        html += "<div class=\"dibujo " + std::string(layout.name) + "\">" + draw(layout)
            + "</div>\n";
    return "<div class=\"" + kind + "-vista\">\n" + html + "</div>\n";
}

std::string profileSection(const Analysis &a)
{
    return "<section class=\"perfil\">\n<h2>Perfil</h2>\n<figure>\n"
        + versions("perfil",
                   [&](const Layout &l) {
                       // The per-layout id keeps the three SVGs on one page distinct.
                       return profileChartSvg(a, l.profileWidth, l.profileHeight,
                                              std::string("perfil-") + l.name, kPageText);
                   })
        + "<figcaption>" + htmlEscape(chartCaption(a)) + "</figcaption>\n</figure>\n</section>\n";
}

std::string swatch(const std::string &cssClass, const std::string &colour)
{
    return "<span class=\"muestra " + cssClass + "\" style=\"background:" + colour
        + "\" aria-hidden=\"true\"></span>";
}

// What the map's colours and marks stand for.
std::string mapLegend(const Analysis &a)
{
    // These hex colours repeat route_map.cpp's start, finish and place constants. A change there
    // needs the same change here.
    std::string items = "<li>" + swatch("salida", "#1b8a2f") + "Salida</li>\n<li>"
        + swatch("llegada", "#c62828") + "Llegada</li>\n"
        + "<li><span class=\"muestra flecha\" aria-hidden=\"true\">&#x27A4;</span>Sentido de la "
          "marcha</li>\n";
    if (mapMarkCount(a) > 0)
        items += "<li>" + swatch("marca", "#ffffff") + "Marca de kilómetro</li>\n";
    // a.details is dereferenced unchecked. mapLegend is reached only after mapSection sees hasMap,
    // which requires details.
    if (!a.details->places.empty())
        items += "<li>" + swatch("punto", "#5b2a86")
            + "Punto de la ruta (véase «Puntos de la ruta»)</li>\n";
    // Without grade bands the legend shows one entry for the no-band colour. Otherwise it shows
    // one entry per band with a share above zero.
    if (a.gradeBands.empty())
        items += "<li>" + swatch("tramo", gradeBandCssColour(kNoGradeBand))
            + "Trazo sin altitudes</li>\n";
    for (const GradeBand &band : a.gradeBands)
        if (band.sharePct > 0)
            items += "<li>" + swatch("tramo", gradeBandCssColour(gradeBandIndex(band)))
                + "<span class=\"sin-corte\">" + htmlEscape(gradeBandLabel(band))
                + "</span></li>\n";
    return "<ul class=\"leyenda\" aria-label=\"Leyenda del mapa\">\n" + items + "</ul>\n";
}

std::string mapSection(const Analysis &a, const ReportView &v, const MapTiles &tiles)
{
    // An analysis without details gets no map section at all, not even a note.
    if (!v.detailsMissingNote.empty())
        return {};
    if (!v.hasMap)
        return "<section class=\"mapa\">\n<h2>Mapa</h2>\n<p class=\"aviso\">"
            + htmlEscape(v.mapNote) + "</p>\n</section>\n";
    std::string background;
    // Tile data goes on the section only with a URL template. resultScripts and resultStyleLinks
    // add Leaflet under the same condition.
    if (!tiles.urlTemplate.empty())
        background = " data-teselas=\"" + htmlEscape(tiles.urlTemplate) + "\" data-atribucion=\""
            + htmlEscape(tiles.attribution) + "\"";
    return "<section class=\"mapa\"" + background + ">\n<h2>Mapa</h2>\n<figure id=\"mapa\">\n"
        + versions("mapa",
                   [&](const Layout &l) {
                       return routeMapSvg(a, l.mapWidth, std::string("mapa-") + l.name, kPageText);
                   })
        + "<figcaption>" + htmlEscape(v.mapCaption) + "</figcaption>\n</figure>\n" + mapLegend(a)
        + "</section>\n";
}

// A number for the script, as short as its use allows.
std::string n(double value, int decimals)
{
    const std::string text = fixed(value, decimals);
    // Where fixed yields the dash, the script gets JSON null instead.
    return text == "—" ? "null" : text;
}

} // namespace

std::string drawingsSection(const Analysis &a, const ReportView &v,
                            const std::string &climbsSection, const MapTiles &tiles)
{
    // The climbs' table is placed after the map, not inside the profile section.
    return "<div class=\"graficos\">\n" + profileSection(a) + mapSection(a, v, tiles)
        + climbsSection + "</div>\n";
}

std::string routeDataScript(const Analysis &a)
{
    if (!a.details)
        return {};
    const RouteDetails &d = *a.details;
    std::string json = "{\"km\":" + n(a.distanceM / 1000, 3) + ",\"perfil\":[";
    if (a.profile) {
        // The envelope keeps at most 1000 columns' lows and highs plus the last point. Each point
        // is written as [km to 3 decimals, altitude to 0.1 m].
        const auto points = profileEnvelope(*a.profile, a.distanceM, kScriptProfileColumns);
        for (std::size_t i = 0; i < points.size(); ++i)
            json += (i ? ",[" : "[") + n(points[i].first / 1000, 3) + "," + n(points[i].second, 1)
                + "]";
    }
    json += "],\"subidas\":[";
    // These are the same listed climbs as the table, each as [start km, end km].
    const std::vector<std::size_t> listed = listedClimbs(d.climbs, kMaxClimbRows);
    for (std::size_t row = 0; row < listed.size(); ++row) {
        const Climb &c = d.climbs[listed[row]];
        json += (row ? ",[" : "[") + n(c.startM / 1000, 3) + ","
            + n((c.startM + c.lengthM) / 1000, 3) + "]";
    }
    json += "],\"lineas\":[";
    std::size_t vertices = 0;
    for (const auto &line : d.map.segments)
        vertices += line.size();
    // A ceiling division, never under 1. For example, 4 500 vertices give (4500 + 1999) / 2000 =
    // 3, so every third vertex is kept.
    const std::size_t every
        = std::max<std::size_t>(1, (vertices + kScriptMapVertices - 1) / kScriptMapVertices);
    for (std::size_t s = 0; s < d.map.segments.size(); ++s) {
        const auto &line = d.map.segments[s];
        json += s ? ",[" : "[";
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Index 0 always passes this test, so the comma logic below holds. Each line's last
            // vertex is also kept, so both ends of every segment survive thinning.
            if (i % every != 0 && i + 1 != line.size())
                continue;
            const MapVertex &p = line[i];
            json += (i ? ",[" : "[") + n(p.latitude, 6) + "," + n(p.longitude, 6) + ","
                + n(p.routeM / 1000, 3) + "," + std::to_string(p.band) + "]";
        }
        json += "]";
    }
    json += "],\"puntos\":[";
    for (std::size_t i = 0; i < d.places.size(); ++i) {
        const RoutePlace &p = d.places[i];
        json += (i ? ",[" : "[") + n(p.latitude, 6) + "," + n(p.longitude, 6) + ","
            + n(p.routeM / 1000, 3) + "," + jsonString(placeLetter(i)) + "," + jsonString(p.name)
            + "]";
    }
    json += "],\"colores\":[";
    // One colour per band index from 0 to kGradeBandCount - 1. "gris" holds the no-band colour.
    for (int band = 0; band < kGradeBandCount; ++band)
        json += (band ? ",\"" : "\"") + gradeBandCssColour(band) + "\"";
    json += "],\"gris\":\"" + gradeBandCssColour(kNoGradeBand) + "\"}";
    // Inside a script element "</" must not appear; JSON reads "\u003c" as "<".
    std::string safe;
    // The replacement covers every '<', including those inside place names.
    for (const char c : json)
        safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return "<script type=\"application/json\" id=\"datos-ruta\">" + safe + "</script>\n";
}

std::string resultScripts(const MapTiles &tiles)
{
    std::string scripts;
    // Leaflet's script comes before resultado.js, so it is loaded first.
    if (!tiles.urlTemplate.empty())
        scripts += "<script src=\"leaflet/leaflet.js\"></script>\n";
    return scripts + "<script src=\"resultado.js\"></script>\n";
}

std::string resultStyleLinks(const MapTiles &tiles)
{
    return tiles.urlTemplate.empty() ? std::string()
                                     : "<link rel=\"stylesheet\" href=\"leaflet/leaflet.css\">\n";
}

} // namespace torvel
