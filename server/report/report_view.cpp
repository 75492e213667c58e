// SPDX-License-Identifier: MIT
#include "report_view.h"

#include "climbs.h"
#include "route_map.h"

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
    const double tenths = std::round(m / 100);
    return std::fmod(tenths, 10) == 0 ? fixed(tenths / 10, 0) : fixed(tenths / 10, 1);
}

std::string estimatedText(double seconds, bool lowerBound)
{
    return (lowerBound ? "al menos " : "") + roundedDurationText(seconds);
}

void addClimbs(const Analysis &a, const RouteDetails &d, ReportView &v)
{
    if (d.climbs.empty()) {
        v.climbsNote = !a.ascentM
            ? "Sin altitudes no se pueden buscar las subidas."
            : "La ruta no tiene ninguna subida de 30 m o más con una pendiente media del 3 % "
              "o más.";
        return;
    }
    const std::size_t steepest = *steepestClimb(d.climbs);
    const std::vector<std::size_t> listed = listedClimbs(d.climbs, kMaxClimbRows);
    for (std::size_t row = 0; row < listed.size(); ++row) {
        const Climb &c = d.climbs[listed[row]];
        v.climbs.push_back({std::to_string(row + 1), fixed(c.startM / 1000, 1),
                            fixed(c.lengthM / 1000, 1), fixed(c.gainM, 0) + " m",
                            gradeText(c.meanGrade), gradeText(c.maxGrade),
                            listed[row] == steepest});
    }
    if (listed.size() < d.climbs.size())
        v.climbsNote = "Se listan las " + std::to_string(listed.size()) + " mayores de las "
            + std::to_string(d.climbs.size()) + " subidas de la ruta.";
}

// The length of the stretches that fit the route's splits into kMaxSplitRows rows: 1 km, or
// a longer 1-2-5 length.
double stretchM(const std::vector<Split> &splits)
{
    if (splits.size() <= kMaxSplitRows)
        return 1000;
    return std::max(1000.0, oneTwoFiveAtLeast(splits.back().endM / double(kMaxSplitRows)));
}

void addSplits(const RouteDetails &d, ReportView &v)
{
    if (d.splits.empty()) {
        v.splitsNote = "Sin altitudes no hay parciales: solo se sabe la distancia.";
        return;
    }
    const double stretch = stretchM(d.splits);
    if (stretch > 1000)
        v.splitsTitle = "Parciales cada " + kmText(stretch) + " km";
    // Splits go to the stretch that holds the last metre before their end.
    auto stretchOf = [&](std::size_t k) {
        return stretch == 1000 ? double(k) : std::floor((d.splits[k].endM - 1e-6) / stretch);
    };
    double from = 0;
    for (std::size_t i = 0; i < d.splits.size();) {
        double gain = 0, loss = 0, estimated = 0;
        std::optional<double> elapsed;
        std::size_t j = i;
        for (; j < d.splits.size() && stretchOf(j) == stretchOf(i); ++j) {
            gain += d.splits[j].gainM;
            loss += d.splits[j].lossM;
            estimated += d.splits[j].estimatedS;
            elapsed = d.splits[j].elapsedS;
        }
        const double to = d.splits[j - 1].endM;
        v.splits.push_back({kmText(from) + "–" + kmText(to), fixed(gain, 0) + " m",
                            fixed(loss, 0) + " m", durationText(estimated),
                            elapsed ? durationText(*elapsed) : std::string()});
        v.splitsHaveElapsed = v.splitsHaveElapsed || elapsed.has_value();
        from = to;
        i = j;
    }
}

void addMap(const Analysis &a, ReportView &v)
{
    v.hasMap = hasDrawableMap(a);
    if (!v.hasMap) {
        v.mapNote = a.points == 1 ? "La ruta tiene un solo punto: no hay mapa que dibujar."
                                  : "Todos los puntos de la ruta están en el mismo sitio: no "
                                    "hay mapa que dibujar.";
        return;
    }
    v.mapCaption = "Norte arriba; el trazo con el color de su pendiente (véase «Pendientes»); "
                   "una marca cada "
        + kmText(mapMarkStepM(a.distanceM)) + " km.";
}

void addDetails(const Analysis &a, ReportView &v)
{
    const RouteDetails &d = *a.details;
    v.timeValue = estimatedText(d.estimatedTimeS, d.estimatedTimeIsLowerBound);
    if (d.estimatedTimeIsLowerBound)
        v.timeNote = "Sin altitudes el tiempo cuenta solo la distancia, a 4 km/h: es el "
                     "mínimo; con los desniveles sería mayor.";
    v.effortLevel = d.effortLevel;
    v.effort = "Esfuerzo: " + std::to_string(d.effortLevel) + " de 5";
    v.effortWords = effortWords(d.effortLevel);
    if (d.paceVsEstimate)
        v.pace = paceText(*d.paceVsEstimate);

    const ReverseFigures &r = d.reverse;
    v.reverse = {{v.indexLabel, fixed(r.index, 1)},
                 {"Subida", metresText(r.ascentM)},
                 {"Bajada", metresText(r.descentM)},
                 {"Tiempo estimado", estimatedText(r.estimatedTimeS, d.estimatedTimeIsLowerBound)},
                 {"Esfuerzo", std::to_string(r.effortLevel) + " de 5"}};
    addClimbs(a, d, v);
    addSplits(d, v);
    addMap(a, v);
}

} // namespace

std::string climbsHeading(std::size_t column)
{
    static const char *const kHeadings[kClimbColumns] = {
        "N.º", "Inicio (km)", "Longitud (km)", "Desnivel", "Pendiente media", "Pendiente máxima"};
    return column < kClimbColumns ? kHeadings[column] : "";
}

std::string splitsHeading(std::size_t column)
{
    static const char *const kHeadings[kSplitColumns]
        = {"Tramo (km)", "Subida", "Bajada", "Tiempo estimado", "Tiempo transcurrido"};
    return column < kSplitColumns ? kHeadings[column] : "";
}

std::string roundedDurationText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 3.6e9)
        return "—";
    const long minutes = std::lround(seconds / (5 * kSecondsPerMinute)) * 5;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    char text[32];
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
    return text;
}

std::string effortWords(int level)
{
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
    v.equivalence = "Cuesta lo mismo que caminar " + indexText(a) + " km en llano.";
    v.lowerBoundNote = lowerBoundNote(a);
    v.elevationSource = elevationOriginText(a);
    v.figures = reportFigures(a);
    v.timeLabel = "Tiempo estimado (DIN 33466)";
    v.paceLabel = "Tu ritmo";
    v.reverseTitle = "En sentido contrario";
    v.climbsTitle = "Subidas";
    v.splitsTitle = "Parciales por kilómetro";
    if (a.details)
        addDetails(a, v);
    else
        v.detailsMissingNote = "Este análisis se guardó antes de que el servicio calculara el "
                               "tiempo estimado, las subidas, los parciales y el mapa: envíe "
                               "el fichero de nuevo para verlos.";
    return v;
}

} // namespace torvel
