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

GreatCirclePoint greatCirclePoint(double latitude, double longitude)
{
    const double phi = radians(latitude);
    // Keeps the degrees beside phi and its cosine: haversineM needs the longitude difference,
    // which it converts only once.
    return {latitude, longitude, phi, std::cos(phi)};
}

double haversineM(const GreatCirclePoint &from, const GreatCirclePoint &to)
{
    double dp = to.phi - from.phi, dl = radians(to.longitude - from.longitude);
    double s1 = std::sin(dp / 2), s2 = std::sin(dl / 2);
    // For two points on the equator 1° apart, dp is 0 and a is sin²(0.5°), about 7.6e-5, which
    // gives about 111 195 m.
    double a = s1 * s1 + from.cosPhi * to.cosPhi * s2 * s2;
    // The min keeps rounding from pushing sqrt(a) past 1 for nearly antipodal points, where asin
    // would return NaN.
    return 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(a)));
}

double haversineM(double lat1, double lon1, double lat2, double lon2)
{
    return haversineM(greatCirclePoint(lat1, lon1), greatCirclePoint(lat2, lon2));
}

} // namespace torvel
