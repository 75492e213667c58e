// SPDX-License-Identifier: MIT
#pragma once

// The service's HTML pages. Every page is UTF-8 Spanish HTML with no resources from elsewhere
// (the result page's background map aside, where the operator names a tile server);
// every text taken from a track is escaped. Figures are written with one decimal and a
// decimal point ("14.6"). The PDF report is in pdf_report.h, the style sheet and pictures in
// assets.h.

#include "analysis.h"
#include "map_tiles.h"
#include "track.h"

#include <string>

namespace torvel {

// GET /: what the service does, an upload form, how the index is defined. offersTerrainModel:
// the form has the choice of the terrain model's heights (the service has one).
std::string homePage(bool offersTerrainModel = false);

// GET /jom_e/resultado_e.asp?id=ID for a track that was read. Expects id to be URL-safe (it is
// escaped all the same, so an odd id cannot end the anchor early).
// Guarantees the first `<a href="../analizado_ifr.asp?` and `href="../analizado_pdf.asp?`
// each run to `">` with exactly "id=" + id between.
std::string answerPage(const std::string &id, const Analysis &a);

// The same address for a file that could not be read: ico_ko.gif, the message (and its line
// when non-zero), the formats read; no result or report anchors.
std::string answerErrorPage(const ReadError &e);

// GET /analizado_ifr.asp?id=ID: every figure, the grade bands, the profile chart and the map
// as inline SVG, the places along the way and a link to the PDF report; its script
// (resultado.js) makes the drawings move, on the tiles' background map when there is one.
// Throws std::runtime_error when cairo fails to draw.
std::string resultPage(const std::string &id, const Analysis &a, const MapTiles &tiles = {});

// A short Spanish page; title and text are escaped. The service's own messages are in
// message_pages.h.
std::string messagePage(const std::string &title, const std::string &text);

} // namespace torvel
