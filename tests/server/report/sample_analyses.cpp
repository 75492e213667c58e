// SPDX-License-Identifier: MIT
#include "sample_analyses.h"

#include <cmath>

namespace torvel::testing {

const std::string kHostileName = "<script>alert(\"x\")</script> & 'Ñandú' \">";

Analysis mountainRoute(const std::string &name)
{
    Analysis a;
    a.name = name;
    a.format = TrackFormat::Gpx;
    a.points = 1240;
    a.segments = 1;
    a.distanceM = 12400;
    a.ascentM = 812.4;
    a.descentM = 790.2;
    a.minElevationM = 402.0;
    a.maxElevationM = 1187.6;
    a.index = 23.4567; // shown as 23.5
    a.category = "Difícil";
    a.elapsedS = 4 * 3600 + 12 * 60 + 7;
    a.movingS = 3 * 3600 + 40 * 60;
    using D = GradeBand::Direction;
    a.gradeBands = {{D::Flat, 0, 2.0, 18.0},  {D::Up, 2, 5.0, 10.0},    {D::Up, 5, 10.0, 20.0},
                    {D::Up, 10, 20.0, 12.0},  {D::Up, 20, {}, 3.0},     {D::Down, 2, 5.0, 12.0},
                    {D::Down, 5, 10.0, 15.0}, {D::Down, 10, 20.0, 8.0}, {D::Down, 20, {}, 2.0}};
    std::vector<std::pair<double, double>> profile;
    for (int i = 1; i <= 124; ++i) {
        const double d = i * 100.0;
        profile.emplace_back(
            d, 400 + 790 * std::sin(d / 12400 * 3.14159265358979) + 20 * std::sin(d / 700));
    }
    a.profile = profile;
    return a;
}

Analysis flatRouteWithoutElevation(const std::string &name)
{
    Analysis a;
    a.name = name;
    a.format = TrackFormat::Plt;
    a.points = 1001;
    a.segments = 2;
    a.distanceM = 10000;
    a.index = 10.0;
    a.indexIsLowerBound = true;
    a.category = "Fácil";
    a.gradeBands = {{GradeBand::Direction::Flat, 0, 2.0, 100.0}};
    return a;
}

} // namespace torvel::testing
