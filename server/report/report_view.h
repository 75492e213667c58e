// SPDX-License-Identifier: MIT
#pragma once

// The analysis as the result page and the PDF report show it: every figure formatted once,
// here, so that both outputs only place what this view says. Numbers never depend on the C
// locale; texts are plain (each output escapes them its own way).

#include "analysis.h"
#include "figures.h"

#include <string>
#include <vector>

namespace torvel {

// The page and the report list at most this many climbs (the greatest by gain, kept in route
// order) and this many split rows (a kilometre each, or longer stretches of a 1-2-5 length
// for a route too long to list every kilometre), so that a route of thousands of kilometres
// still reads as a table and prints on a few sheets. The JSON keeps every one.
constexpr std::size_t kMaxClimbRows = 100;
constexpr std::size_t kMaxSplitRows = 100;

struct ClimbRow
{
    std::string number; // "1", "2"... as the profile chart labels them
    std::string startKm; // "3.2"
    std::string lengthKm; // "1.4"
    std::string gain; // "238 m"
    std::string meanGrade; // "7.7 %"
    std::string maxGrade; // "8.0 %"
    bool steepest = false;
};

struct SplitRow
{
    std::string stretch; // "0–1", "9–9.4" (km)
    std::string gain; // "48 m", "—" where the split has no elevation
    std::string loss;
    std::string estimated; // "14 min 05 s", "al menos 15 min 00 s" without elevation
    std::string elapsed; // its own, "12 min 10 s"; empty where the track's clock has no time
    std::string total; // the running total at its end, "1 h 02 min 10 s"; empty likewise
};

struct PlaceRow
{
    std::string letter; // "A", "B"... as the map marks it
    std::string name; // "(sin nombre)" for a waypoint without one
    std::string km; // route distance, "3.2"
    std::string elevation; // "1201 m", "—" when unknown
};

struct ReportView
{
    std::string name; // displayName
    std::string format; // formatLabel

    std::string indexLabel;
    std::string indexValue;
    std::string category; // empty when the analysis has none
    std::string equivalence; // "Cuesta lo mismo que caminar 14.6 km en llano."
    std::string lowerBoundNote; // empty unless the index is a lower bound
    std::string elevationSource; // elevationOriginText: where the heights came from

    // Empty when the analysis was kept before these figures were computed: then this says so
    // and every section below stands empty.
    std::string detailsMissingNote;

    std::string timeLabel; // "Tiempo estimado (DIN 33466)"
    std::string timeValue; // "5 h 35 min", "al menos 2 h 30 min"
    std::string timeNote; // why the time is a lower bound; empty when it is not one
    std::string effort; // "Esfuerzo: 3 de 5"
    std::string effortWords; // "de 3 a 6 h de marcha"
    int effortLevel = 0; // 1-5; 0 without details
    std::string pace; // "un 12 % más rápido que el tiempo estimado"; empty without times
    std::string paceLabel; // "Tu ritmo"

    std::string reverseTitle; // "En sentido contrario"
    std::vector<Figure> reverse; // index, ascent, time, effort

    std::vector<Figure> figures; // reportFigures

    std::string climbsTitle; // "Subidas"
    std::vector<ClimbRow> climbs;
    std::string climbsNote; // why there are none, or how many are left out

    std::string splitsTitle; // "Parciales por kilómetro", "Parciales cada 5 km"
    std::vector<SplitRow> splits;
    bool splitsHaveElapsed = false; // some row has an elapsed time: the column is shown
    std::string splitsNote; // why there are none

    bool hasMap = false;
    std::string mapNote; // why there is no map; empty when there is one
    std::string mapCaption;

    std::string placesTitle; // "Puntos de la ruta"
    std::vector<PlaceRow> places; // the waypoints near the route; none: no section
};

std::string climbsHeading(std::size_t column); // the climbs table's column headings, 0-5
constexpr std::size_t kClimbColumns = 6;
// 0-5; columns 4 (own elapsed time) and 5 (running total) only with splitsHaveElapsed.
std::string splitsHeading(std::size_t column);
constexpr std::size_t kSplitColumns = 6;
constexpr std::size_t kSplitColumnsWithoutTimes = 4;
std::string placesHeading(std::size_t column); // 0-2
constexpr std::size_t kPlaceColumns = 3;

ReportView reportView(const Analysis &a);

// A time rounded to 5 min: "5 h 35 min", "45 min".
std::string roundedDurationText(double seconds);

// The words of an effort level: "hasta 1 h de marcha", "de 3 a 6 h de marcha"...
std::string effortWords(int level);

// A walker's moving time against the estimate: "un 12 % más rápido que el tiempo estimado",
// "un 5 % más lento...", "igual que el tiempo estimado".
std::string paceText(double movingOverEstimate);

// A grade as a fraction written in percent with one decimal: 0.0769 is "7.7 %".
std::string gradeText(double fraction);

// True when the analysis holds a line with some extent to draw a map of.
bool hasDrawableMap(const Analysis &a);

} // namespace torvel
