// SPDX-License-Identifier: MIT
#include "category.h"

#include <algorithm>

namespace torvel {

std::string categoryFor(double index, double distanceM)
{
    static const char *const kNames[] = {"Fácil", "Moderada", "Difícil", "Muy difícil", "Extrema"};
    const double km = distanceM / 1000.0;
    // A distance of zero or less uses the flat value 1.0, so only the length term can raise the
    // level.
    const double perKm = km > 0 ? index / km : 1.0;
    // For example, an index of 30 over 20 km gives 1.5 per km. That is not under 1.5, so the level
    // is 2, and the 20 km length adds 1, giving "Muy difícil".
    int level = perKm < 1.2 ? 0 : perKm < 1.5 ? 1 : perKm < 2.0 ? 2 : 3;
    level += km < 15 ? 0 : km < 30 ? 1 : 2;
    // Steepness gives at most 3 and length at most 2, so the sum can reach 5. The cap maps both 4
    // and 5 to "Extrema".
    return kNames[std::min(level, 4)];
}

std::string categoryExplanation()
{
    return "La categoría combina la pendiente y la longitud de la ruta. El índice por "
           "kilómetro (índice dividido entre la distancia en km; vale 1.0 en llano) da un "
           "nivel: menos de 1.2 es 0, menos de 1.5 es 1, menos de 2.0 es 2 y desde 2.0 es 3. "
           "La longitud suma 0 por debajo de 15 km, 1 desde 15 km y 2 desde 30 km. La suma, "
           "como mucho 4, da la categoría: 0 Fácil, 1 Moderada, 2 Difícil, 3 Muy difícil, "
           "4 Extrema.";
}

} // namespace torvel
