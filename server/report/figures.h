// SPDX-License-Identifier: MIT
#pragma once

// The figures of an analysis as the result page and the PDF report show them, so that both
// say the same thing in the same words. Numbers never depend on the C locale.

#include "analysis.h"

#include <optional>
#include <string>
#include <vector>

namespace torvel {

// value with the given decimals and a decimal point: fixed(14.649, 1) == "14.6".
std::string fixed(double value, int decimals);

// The smallest of 1, 2 or 5 times a power of ten that is value or more; the largest that is
// value or less. Expect value > 0. Chart ticks, map marks, scale bars and table stretches
// take such lengths, which read well.
double oneTwoFiveAtLeast(double value);
double oneTwoFiveAtMost(double value);

// Metres with no decimals ("812 m"), or "sin datos de altitud" for a figure without one.
std::string metresText(const std::optional<double> &value);

// The index with one decimal.
std::string indexText(const Analysis &a);

// "Índice Torvel" or, for a track without elevation, a label that says it is a lower bound.
std::string indexLabel(const Analysis &a);

// "GPX", "TCX", "CRS", "PLT (OziExplorer)", "TRK (CompeGPS)".
std::string formatLabel(TrackFormat format);

// Hours, minutes and seconds: "2 h 05 min 09 s", "12 min 00 s".
std::string durationText(double seconds);

// "Subida del 5 al 10 %", "Llano (menos del 2 %)", "Bajada del 20 % o más".
std::string gradeBandLabel(const GradeBand &band);

// The track's name for display: the name, or a placeholder when it is empty. Not escaped.
std::string displayName(const Analysis &a);

// Where the route's heights came from: "Altitud del track", "Altitud del modelo del terreno
// (SRTM, 90 m)", "Altitud del track y del modelo del terreno (SRTM, 30 m)" or "Sin datos de
// altitud".
std::string elevationOriginText(const Analysis &a);

struct Figure
{
    std::string label; // Spanish
    std::string value; // with its unit
};

// Distance, ascent, descent, lowest and highest point, the times when known, points and
// segments, in the order both outputs list them. Unknown figures say so.
std::vector<Figure> reportFigures(const Analysis &a);

// One sentence saying why the index is a lower bound; empty when it is not one.
std::string lowerBoundNote(const Analysis &a);

// A grade band's share as a bar may draw it: 0..100, and 0 for a share that is not a number.
double barShare(const GradeBand &band);

// The caption under the profile chart.
std::string chartCaption(const Analysis &a);

// A short paragraph on what the index measures, for readers of the result and the report.
std::string indexExplanation();

// A short paragraph on how the estimated time and the effort level are reckoned.
std::string timeExplanation();

// A short paragraph (plain text, no markup) on how the category is chosen.
std::string categoryExplanation();

} // namespace torvel
