// SPDX-License-Identifier: MIT
#include "report_view.h"

#include "climbs.h"
#include "route_map.h"
#include "route_map_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace torvel {

namespace {

constexpr double kSecondsPerMinute = 60;

// Kilometres with one decimal, none when they are whole: "3", "9.4".
std::string kmText(double m)
{
    // Rounds to the nearest hundred metres before choosing the decimals: 9 380 m gives 94 tenths
    // and prints "9.4", while 2 980 m gives 30 tenths, which is whole, and prints "3".
    const double tenths = std::round(m / 100);
    return std::fmod(tenths, 10) == 0 ? fixed(tenths / 10, 0) : fixed(tenths / 10, 1);
}

// Kilometres always with one decimal: "3.0", "9.4".
std::string kmOneDecimal(double m)
{
    return fixed(m / 1000, 1);
}

// The time is rounded to 5 minutes by roundedDurationText, and "al menos " is prepended only when
// it is a lower bound.
std::string estimatedText(double seconds, bool lowerBound)
{
    return (lowerBound ? "al menos " : "") + roundedDurationText(seconds);
}

void addClimbs(const Analysis &a, const RouteDetails &d, ReportView &v)
{
    // With no climbs, the note gives the reason. When ascentM tests false the route is taken to
    // lack altitudes; otherwise no stretch met the climb threshold.
    if (d.climbs.empty()) {
        v.climbsNote = !a.ascentM
            ? "Sin altitudes no se pueden buscar las subidas."
            : "La ruta no tiene ninguna subida de 30 m o más con una pendiente media del 3 % "
              "o más.";
        return;
    }
    // The result of steepestClimb is dereferenced unchecked. The empty case has already returned
    // above.
    const std::size_t steepest = *steepestClimb(d.climbs);
    // Rows are numbered 1, 2... in the order listedClimbs gives. routeDataScript makes the same
    // call with kMaxClimbRows, so the chart's and the script's climbs line up with these numbers.
    const std::vector<std::size_t> listed = listedClimbs(d.climbs, kMaxClimbRows);
    for (std::size_t row = 0; row < listed.size(); ++row) {
        const Climb &c = d.climbs[listed[row]];
        // The steepest flag needs two or more climbs, so a lone climb is never flagged. If the
        // steepest climb is not among the listed ones, no row carries the flag.
        v.climbs.push_back({std::to_string(row + 1), fixed(c.startM / 1000, 1),
                            fixed(c.lengthM / 1000, 1), fixed(c.gainM, 0) + " m",
                            gradeText(c.meanGrade), gradeText(c.maxGrade),
                            listed[row] == steepest && d.climbs.size() >= 2});
    }
    // climbsNote is otherwise set only on the empty path, so this note about left-out climbs
    // overwrites nothing.
    if (listed.size() < d.climbs.size())
        v.climbsNote = "Se listan las " + std::to_string(listed.size()) + " mayores de las "
            + std::to_string(d.climbs.size()) + " subidas de la ruta.";
}

// The length of the stretches that fit the route's splits into kMaxSplitRows rows: 1 km, or
// a longer 1-2-5 length.
double stretchM(const std::vector<Split> &splits)
{
    // Up to kMaxSplitRows splits, each split keeps its own 1 km row. Beyond that, the stretch is
    // the route length over kMaxSplitRows, raised by oneTwoFiveAtLeast and never below 1 km. For
    // example, 350 km asks for at least 3 500 m per stretch.
    if (splits.size() <= kMaxSplitRows)
        return 1000;
    return std::max(1000.0, oneTwoFiveAtLeast(splits.back().endM / double(kMaxSplitRows)));
}

// The sum of a figure over splits from..to, empty when one of them lacks it.
template<typename Figure>
std::optional<double> sumOf(const std::vector<Split> &splits, std::size_t from, std::size_t to,
                            Figure figure)
{
    // One split without the figure empties the whole group's sum. The row then shows a dash rather
    // than an undercount.
    double sum = 0;
    for (std::size_t k = from; k < to; ++k) {
        const std::optional<double> value = figure(splits[k]);
        if (!value)
            return std::nullopt;
        sum += *value;
    }
    return sum;
}

std::string metresOrDash(const std::optional<double> &metres)
{
    return metres ? fixed(*metres, 0) + " m" : "—";
}

void addSplits(const RouteDetails &d, ReportView &v)
{
    if (d.splits.empty()) {
        v.splitsNote = "La ruta no tiene longitud: no hay parciales.";
        return;
    }
    const double stretch = stretchM(d.splits);
    if (stretch > 1000)
        v.splitsTitle = "Parciales cada " + kmText(stretch) + " km";
    // Splits go to the stretch that holds the last metre before their end.
    auto stretchOf = [&](std::size_t k) {
        // With 1 km stretches the key is the split's index. Otherwise the key is the stretch
        // number of a point 1e-6 m before the split's end. So with 5 000 m stretches, a split
        // ending exactly at 5 000 m gets floor(4999.999999 / 5000) = 0 and stays in the first
        // stretch.
        return stretch == 1000 ? double(k) : std::floor((d.splits[k].endM - 1e-6) / stretch);
    };
    bool lowerBound = false;
    // The inner loop always takes split i, so j > i and j - 1 is the group's last split. Setting i
    // = j then starts the next group.
    for (std::size_t i = 0; i < d.splits.size();) {
        std::size_t j = i;
        double estimated = 0;
        for (; j < d.splits.size() && stretchOf(j) == stretchOf(i); ++j)
            estimated += d.splits[j].estimatedS;
        const auto gain = sumOf(d.splits, i, j, [](const Split &s) { return s.gainM; });
        const auto loss = sumOf(d.splits, i, j, [](const Split &s) { return s.lossM; });
        const auto elapsed = sumOf(d.splits, i, j, [](const Split &s) { return s.elapsedS; });
        // The running total is read from the group's last split as it is, not summed.
        const auto total = d.splits[j - 1].elapsedAtEndS;
        // A missing gain makes this row's estimate "al menos". Once any row lacks gain, the note
        // below is added.
        lowerBound = lowerBound || !gain;
        v.splits.push_back({kmText(d.splits[i].startM) + "–" + kmText(d.splits[j - 1].endM),
                            metresOrDash(gain), metresOrDash(loss),
                            (gain ? "" : "al menos ") + durationText(estimated),
                            elapsed ? durationText(*elapsed) : std::string(),
                            total ? durationText(*total) : std::string()});
        // splitsHaveElapsed turns on when any row has its own time or a running total. It decides
        // whether the two time columns are shown.
        v.splitsHaveElapsed = v.splitsHaveElapsed || elapsed || total;
        i = j;
    }
    if (lowerBound)
        v.splitsNote = "Donde el track no tiene altitudes, el parcial cuenta solo la distancia: "
                       "no se sabe cuánto sube ni baja, y su tiempo estimado es el mínimo, a 4 "
                       "km/h.";
}

void addPlaces(const RouteDetails &d, ReportView &v)
{
    // placeLetter gets the count of rows already added, so letters follow the order of d.places.
    // routeDataScript also calls placeLetter by index in d.places, so its letters match.
    for (const RoutePlace &p : d.places)
        v.places.push_back({placeLetter(v.places.size()), p.name.empty() ? "(sin nombre)" : p.name,
                            kmOneDecimal(p.routeM), metresOrDash(p.elevationM)});
}

void addMap(const Analysis &a, ReportView &v)
{
    v.hasMap = hasDrawableMap(a);
    if (!v.hasMap) {
        // Details exist here, so a false result means the map has no extent. The point count picks
        // which of the two notes is shown.
        v.mapNote = a.points == 1 ? "La ruta tiene un solo punto: no hay mapa que dibujar."
                                  : "Todos los puntos de la ruta están en el mismo sitio: no "
                                    "hay mapa que dibujar.";
        return;
    }
    v.mapCaption = "Norte arriba; el trazo con el color de su pendiente (véase «Pendientes»)";
    // The mark step is mentioned only when at least one mark is drawn.
    if (mapMarkCount(a) > 0)
        v.mapCaption += "; una marca cada " + kmText(mapMarkStepM(a.distanceM)) + " km";
    v.mapCaption += ".";
}

void addDetails(const Analysis &a, ReportView &v)
{
    // Called only when a.details is set. The sections are filled in this order, and addClimbs also
    // reads a's ascent.
    const RouteDetails &d = *a.details;
    v.timeValue = estimatedText(d.estimatedTimeS, d.estimatedTimeIsLowerBound);
    if (d.estimatedTimeIsLowerBound)
        v.timeNote = "Sin altitudes el tiempo cuenta solo la distancia, a 4 km/h: es el "
                     "mínimo; con los desniveles sería mayor.";
    v.effortLevel = d.effortLevel;
    v.effort = "Esfuerzo: " + std::to_string(d.effortLevel) + " de 5";
    v.effortWords = effortWords(d.effortLevel);
    // A pace against a lower bound says nothing, whatever an older analysis kept.
    if (d.paceVsEstimate && !d.estimatedTimeIsLowerBound)
        v.pace = paceText(*d.paceVsEstimate);

    // The reverse time reuses the forward lower-bound flag, so both times carry "al menos"
    // together or not at all.
    const ReverseFigures &r = d.reverse;
    v.reverse = {{v.indexLabel, fixed(r.index, 1)},
                 {"Subida", metresText(r.ascentM)},
                 {"Bajada", metresText(r.descentM)},
                 {"Tiempo estimado", estimatedText(r.estimatedTimeS, d.estimatedTimeIsLowerBound)},
                 {"Esfuerzo", std::to_string(r.effortLevel) + " de 5"}};
    addClimbs(a, d, v);
    addSplits(d, v);
    addMap(a, v);
    addPlaces(d, v);
}

} // namespace

std::string climbsHeading(std::size_t column)
{
    static const char *const kHeadings[kClimbColumns] = {
        "N.º", "Inicio (km)", "Longitud (km)", "Desnivel", "Pendiente media", "Pendiente máxima"};
    // A column past the last heading gives an empty string.
    return column < kClimbColumns ? kHeadings[column] : "";
}

std::string splitsHeading(std::size_t column)
{
    static const char *const kHeadings[kSplitColumns]
        = {"Tramo (km)", "Subida", "Bajada", "Tiempo estimado", "Tiempo transcurrido", "Acumulado"};
    return column < kSplitColumns ? kHeadings[column] : "";
}

std::string placesHeading(std::size_t column)
{
    static const char *const kHeadings[kPlaceColumns] = {"Punto", "Distancia (km)", "Altitud"};
    return column < kPlaceColumns ? kHeadings[column] : "";
}

std::string roundedDurationText(double seconds)
{
    // Any time that is not finite, is negative, or is 3.6e9 s or more becomes a dash.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 3.6e9)
        return "—";
    // Rounds to the nearest 5 minutes. For example, 20 100 s is 67 steps of 300 s, which is 335
    // min, printed "5 h 35 min".
    const long minutes = std::lround(seconds / (5 * kSecondsPerMinute)) * 5;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    char text[32];
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
    return text;
}

std::string effortWords(int level)
{
    // Every level outside 1-4, including 0 and negatives, gets the top words.
    switch (level) {
    case 1:
        return "hasta 1 h de marcha";
    case 2:
        return "de 1 a 3 h de marcha";
    case 3:
        return "de 3 a 6 h de marcha";
    case 4:
        return "de 6 a 10 h de marcha";
    default:
        return "más de 10 h de marcha";
    }
}

std::string paceText(double movingOverEstimate)
{
    if (!std::isfinite(movingOverEstimate) || movingOverEstimate < 0)
        return "—";
    // 0.88 gives 12 % "más rápido" and 1.05 gives 5 % "más lento". A ratio within half a percent
    // of 1 rounds to 0 and reads as equal.
    const long percent = std::lround(std::fabs(1 - movingOverEstimate) * 100);
    if (percent == 0)
        return "igual que el tiempo estimado";
    return "un " + std::to_string(percent) + " % "
        + (movingOverEstimate < 1 ? "más rápido" : "más lento") + " que el tiempo estimado";
}

std::string gradeText(double fraction)
{
    return fixed(fraction * 100, 1) + " %";
}

bool hasDrawableMap(const Analysis &a)
{
    // The 100 by 100 box is arbitrary. MapFrame's drawable() depends only on the projected spans
    // being finite with some extent.
    return a.details && MapFrame(a.details->map, 100, 100).drawable();
}

ReportView reportView(const Analysis &a)
{
    ReportView v;
    v.name = displayName(a);
    v.format = formatLabel(a.format);
    v.indexLabel = indexLabel(a);
    v.indexValue = indexText(a);
    v.category = a.category;
    // Uses the same indexText as indexValue, so the two figures always agree.
    v.equivalence = "Cuesta lo mismo que caminar " + indexText(a) + " km en llano.";
    v.lowerBoundNote = lowerBoundNote(a);
    v.elevationSource = elevationOriginText(a);
    v.figures = reportFigures(a);
    v.timeLabel = "Tiempo estimado (DIN 33466)";
    v.paceLabel = "Tu ritmo";
    v.reverseTitle = "En sentido contrario";
    v.climbsTitle = "Subidas";
    v.splitsTitle = "Parciales por kilómetro";
    v.placesTitle = "Puntos de la ruta";
    // Without details, only detailsMissingNote is set and every section stays empty. mapSection
    // checks this note to leave the map out.
    if (a.details)
        addDetails(a, v);
    else
        v.detailsMissingNote = "Este análisis se guardó antes de que el servicio calculara el "
                               "tiempo estimado, las subidas, los parciales y el mapa: envíe "
                               "el fichero de nuevo para verlos.";
    return v;
}

} // namespace torvel
