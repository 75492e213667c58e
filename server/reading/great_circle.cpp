// SPDX-License-Identifier: MIT
#include "great_circle.h"

#include <algorithm>
#include <cmath>

namespace torvel {

namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

} // namespace

double haversineM(double lat1, double lon1, double lat2, double lon2)
{
    double p1 = radians(lat1), p2 = radians(lat2);
    double dp = p2 - p1, dl = radians(lon2 - lon1);
    double s1 = std::sin(dp / 2), s2 = std::sin(dl / 2);
    double a = s1 * s1 + std::cos(p1) * std::cos(p2) * s2 * s2;
    return 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(a)));
}

} // namespace torvel
