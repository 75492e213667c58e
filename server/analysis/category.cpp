// SPDX-License-Identifier: MIT
#include "category.h"

#include <algorithm>

namespace torvel {

std::string categoryFor(double index, double distanceM, int effortLevel)
{
    static const char *const kNames[] = {"Fácil", "Moderada", "Difícil", "Muy difícil", "Extrema"};
    const double km = distanceM / 1000.0;
    const double perKm = km > 0 ? index / km : 1.0;
    // For example, index 18 over 10 km is 1.8 per km, level 2, plus 0 for the length. An effort
    // level of 2 caps it at 1: "Moderada".
    int level = perKm < 1.2 ? 0 : perKm < 1.5 ? 1 : perKm < 2.0 ? 2 : 3;
    level += km < 15 ? 0 : km < 30 ? 1 : 2;
    return kNames[std::clamp(std::min(level, effortLevel - 1), 0, 4)];
}

} // namespace torvel
