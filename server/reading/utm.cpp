// SPDX-License-Identifier: MIT
#include "utm.h"

#include <cmath>

namespace torvel {

// Inverts the transverse Mercator projection on the WGS 84 ellipsoid, taking grid metres in and
// giving degrees out.
GeoPosition utmToGeo(int zone, bool northern, double easting, double northing)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double a = 6378137.0;
    constexpr double f = 1 / 298.257223563;
    constexpr double k0 = 0.9996;
    const double e2 = f * (2 - f);
    const double ep2 = e2 / (1 - e2);
    const double e1 = (1 - std::sqrt(1 - e2)) / (1 + std::sqrt(1 - e2));

    // Removes the 500,000 m false easting, and south of the equator also the 10,000,000 m false
    // northing.
    const double x = easting - 500000.0;
    const double y = northern ? northing : northing - 10000000.0;
    const double m = y / k0;
    // mu is the rectifying latitude from the meridian arc m. phi1 is the footpoint latitude, where
    // that arc length is reached on the central meridian.
    const double mu = m / (a * (1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256));
    const double phi1 = mu + (3 * e1 / 2 - 27 * std::pow(e1, 3) / 32) * std::sin(2 * mu)
        + (21 * e1 * e1 / 16 - 55 * std::pow(e1, 4) / 32) * std::sin(4 * mu)
        + (151 * std::pow(e1, 3) / 96) * std::sin(6 * mu)
        + (1097 * std::pow(e1, 4) / 512) * std::sin(8 * mu);

    const double sinPhi = std::sin(phi1);
    const double cosPhi = std::cos(phi1);
    const double tanPhi = std::tan(phi1);
    const double c1 = ep2 * cosPhi * cosPhi;
    const double t1 = tanPhi * tanPhi;
    const double w = 1 - e2 * sinPhi * sinPhi;
    const double n1 = a / std::sqrt(w);
    const double r1 = a * (1 - e2) / (w * std::sqrt(w));
    const double d = x / (n1 * k0);

    // lat is in radians, and lon is in radians east of the zone's central meridian.
    const double lat = phi1
        - (n1 * tanPhi / r1)
            * (d * d / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * ep2) * std::pow(d, 4) / 24
               + (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * ep2 - 3 * c1 * c1) * std::pow(d, 6)
                   / 720);
    const double lon
        = (d - (1 + 2 * t1 + c1) * std::pow(d, 3) / 6
           + (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * ep2 + 24 * t1 * t1) * std::pow(d, 5) / 120)
        / cosPhi;
    // For zone 31 this gives (31 - 1) × 6 - 180 + 3 = 3°, so an easting of exactly 500,000 m lies
    // on 3°E.
    const double centralMeridian = (zone - 1) * 6.0 - 180.0 + 3.0;
    return {lat * 180.0 / kPi, centralMeridian + lon * 180.0 / kPi};
}

} // namespace torvel
