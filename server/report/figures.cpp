// SPDX-License-Identifier: MIT
#include "figures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace torvel {

std::string fixed(double value, int decimals)
{
    // NaN and infinities show as an em dash, as does a failure from to_chars.
    if (!std::isfinite(value))
        return "—";
    char buffer[64];
    auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "—";
    std::string text(buffer, result.ptr);
    // "-0.0" reads as a fault to a person; it is a rounding of a tiny negative value.
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string indexText(const Analysis &a)
{
    return fixed(a.index, 1);
}

std::string indexLabel(const Analysis &a)
{
    return a.indexIsLowerBound ? "Índice Torvel (cota inferior)" : "Índice Torvel";
}

std::string formatLabel(TrackFormat format)
{
    switch (format) {
    case TrackFormat::Gpx:
        return "GPX";
    case TrackFormat::Tcx:
        return "TCX (Garmin Training Center)";
    case TrackFormat::Crs:
        return "CRS (Garmin Training Center)";
    case TrackFormat::Plt:
        return "PLT (OziExplorer)";
    case TrackFormat::Trk:
        return "TRK (CompeGPS)";
    case TrackFormat::Fit:
        return "FIT (Garmin)";
    case TrackFormat::Kml:
        return "KML";
    case TrackFormat::Kmz:
        return "KMZ";
    case TrackFormat::GeoJson:
        return "GeoJSON";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

std::string durationText(double seconds)
{
    // Past a million hours a figure is a fault in the file, and too large for a long.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 3.6e9)
        return "—";
    // Seconds are rounded to the nearest whole second before the split. For example, 7509.4 gives
    // 2 h 05 min 09 s.
    const long total = std::lround(seconds);
    const long h = total / 3600;
    const long m = total / 60 % 60;
    const long s = total % 60;
    char buffer[64];
    if (h > 0)
        std::snprintf(buffer, sizeof buffer, "%ld h %02ld min %02ld s", h, m, s);
    else
        std::snprintf(buffer, sizeof buffer, "%ld min %02ld s", m, s);
    return buffer;
}

static std::string pct(double value)
{
    // Band edges are whole or tenths of a percent; show no needless ".0".
    return std::fabs(value - std::round(value)) < 1e-9 ? fixed(value, 0) : fixed(value, 1);
}

std::string gradeBandLabel(const GradeBand &band)
{
    if (band.direction == GradeBand::Direction::Flat) {
        // A flat band with no upper edge shows only "Llano".
        if (band.toPct)
            return "Llano (menos del " + pct(*band.toPct) + " %)";
        return "Llano";
    }
    const std::string what = band.direction == GradeBand::Direction::Up ? "Subida" : "Bajada";
    // A band with no upper edge is open-ended and reads "… o más".
    if (!band.toPct)
        return what + " del " + pct(band.fromPct) + " % o más";
    return what + " del " + pct(band.fromPct) + " al " + pct(*band.toPct) + " %";
}

std::string displayName(const Analysis &a)
{
    return a.name.empty() ? "(ruta sin nombre)" : a.name;
}

std::string metresText(const std::optional<double> &value)
{
    return value ? fixed(*value, 0) + " m" : "sin datos de altitud";
}

double oneTwoFiveAtLeast(double value)
{
    // The power is the largest power of ten not above value. For example, with 340 the power is
    // 100 and the scaled value is 3.4, so this function gives 500 and oneTwoFiveAtMost gives 200.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    const double scaled = value / power;
    // A value of exactly 1, 2 or 5 times a power of ten returns itself.
    return (scaled <= 1 ? 1 : scaled <= 2 ? 2 : scaled <= 5 ? 5 : 10) * power;
}

double oneTwoFiveAtMost(double value)
{
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    const double scaled = value / power;
    return (scaled >= 5 ? 5 : scaled >= 2 ? 2 : 1) * power;
}

static std::string terrainModelText(int arcSeconds)
{
    // SRTM's own names for its two spacings: about 90 m and 30 m on the ground.
    return "modelo del terreno (SRTM, " + std::to_string(arcSeconds * 30) + " m)";
}

std::string elevationOriginText(const Analysis &a)
{
    switch (a.elevationOrigin) {
    case ElevationOrigin::Track:
        return "Altitud del track";
    case ElevationOrigin::TerrainModel:
        return "Altitud del " + terrainModelText(a.terrainArcSeconds);
    case ElevationOrigin::Mixed:
        return "Altitud del track y del " + terrainModelText(a.terrainArcSeconds);
    case ElevationOrigin::None:
        break;
    }
    return "Sin datos de altitud";
}

std::vector<Figure> reportFigures(const Analysis &a)
{
    std::vector<Figure> figures;
    // Distance is shown in kilometres with two decimals. For example, 14649 m gives "14.65 km".
    figures.push_back({"Distancia", fixed(a.distanceM / 1000.0, 2) + " km"});
    figures.push_back({"Desnivel de subida", metresText(a.ascentM)});
    figures.push_back({"Desnivel de bajada", metresText(a.descentM)});
    figures.push_back({"Punto más bajo", metresText(a.minElevationM)});
    figures.push_back({"Punto más alto", metresText(a.maxElevationM)});
    // The two times appear only when known, so the list holds seven to nine figures.
    if (a.elapsedS)
        figures.push_back({"Tiempo total", durationText(*a.elapsedS)});
    if (a.movingS)
        figures.push_back({"Tiempo en movimiento", durationText(*a.movingS)});
    figures.push_back({"Puntos", std::to_string(a.points)});
    figures.push_back({"Segmentos", std::to_string(a.segments)});
    return figures;
}

std::string lowerBoundNote(const Analysis &a)
{
    if (!a.indexIsLowerBound)
        return {};
    return "El track no tiene altitudes: el índice cuenta solo la distancia y es una cota "
           "inferior; con los desniveles sería mayor.";
}

double barShare(const GradeBand &band)
{
    // A negative share gives 0 and one above 100 gives 100, so a bar never runs outside its track.
    return std::isfinite(band.sharePct) ? std::clamp(band.sharePct, 0.0, 100.0) : 0.0;
}

std::string chartCaption(const Analysis &a)
{
    // A profile that is present but empty counts as having no profile.
    if (a.profile && !a.profile->empty())
        return "Altitud (m) frente a distancia (km), tras filtrar el ruido del GPS.";
    return "El track no tiene altitudes, así que no hay perfil que dibujar.";
}

std::string indexExplanation()
{
    return "El índice Torvel expresa el esfuerzo de la ruta como los kilómetros de un paseo "
           "llano que costaría lo mismo: una ruta llana de 10 km vale 10.0, cada metro de "
           "subida suma y las pendientes fuertes suman más por metro que las suaves. Las "
           "bajadas de más del 10 % también suman. El tiempo no cuenta.";
}

std::string timeExplanation()
{
    return "El tiempo estimado sigue la norma DIN 33466 de los clubes alpinos: 4 km/h en "
           "llano, 300 m/h de subida y 500 m/h de bajada; de la parte horizontal y la vertical "
           "de cada tramo cuenta entera la mayor y la mitad de la menor. No incluye paradas. "
           "El esfuerzo va de 1 (hasta 1 h de marcha) a 5 (más de 10 h).";
}

std::string categoryExplanation()
{
    return "La categoría combina la pendiente y la longitud de la ruta. El índice por "
           "kilómetro (índice dividido entre la distancia en km; vale 1.0 en llano) da un "
           "nivel: menos de 1.2 es 0, menos de 1.5 es 1, menos de 2.0 es 2 y desde 2.0 es 3. "
           "La longitud suma 0 por debajo de 15 km, 1 desde 15 km y 2 desde 30 km. La suma, "
           "como mucho 4, da la categoría: 0 Fácil, 1 Moderada, 2 Difícil, 3 Muy difícil, "
           "4 Extrema. Nunca pasa del nivel de esfuerzo menos uno: una marcha de hasta 1 h es "
           "Fácil como mucho, y una de hasta 3 h, Moderada como mucho.";
}

} // namespace torvel
