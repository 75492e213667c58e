// SPDX-License-Identifier: MIT
#include "sample_analyses.h"

#include <algorithm>
#include <cmath>

namespace torvel::testing {

// Holds all five characters that htmlEscape replaces, beside accented letters that must pass
// through unchanged; the page tests expect exactly its escaped form.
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
    // 15127 s, which the result page writes as 4 h 12 min 07 s; the moving time below is 13200 s,
    // or 3 h 40 min 00 s.
    a.elapsedS = 4 * 3600 + 12 * 60 + 7;
    a.movingS = 3 * 3600 + 40 * 60;
    using D = GradeBand::Direction;
    // Nine bands whose shares add up to 100. The two 20 % bands have no upper edge, which their
    // labels write as "o más".
    a.gradeBands = {{D::Flat, 0, 2.0, 18.0},  {D::Up, 2, 5.0, 10.0},    {D::Up, 5, 10.0, 20.0},
                    {D::Up, 10, 20.0, 12.0},  {D::Up, 20, {}, 3.0},     {D::Down, 2, 5.0, 12.0},
                    {D::Down, 5, 10.0, 15.0}, {D::Down, 10, 20.0, 8.0}, {D::Down, 20, {}, 2.0}};
    std::vector<std::pair<double, double>> profile;
    // 124 points, one every 100 m up to the full 12400 m: a single 790 m hump over a 400 m base,
    // with a 20 m ripple on top.
    for (int i = 1; i <= 124; ++i) {
        const double d = i * 100.0;
        profile.emplace_back(
            d, 400 + 790 * std::sin(d / 12400 * 3.14159265358979) + 20 * std::sin(d / 700));
    }
    a.profile = profile;

    RouteDetails d;
    d.estimatedTimeS = 5 * 3600 + 35 * 60 + 12; // shown as 5 h 35 min
    d.effortLevel = 3;
    // Each mean grade is gain over length, e.g. 302.5 / 2000 = 0.15125. That is the largest of the
    // three, so the second climb is marked steepest and shown as 15.1 %.
    d.climbs = {{300, 3200, 412.4, 0.1289, 0.214},
                {4100, 2000, 302.5, 0.15125, 0.182},
                {9800, 900, 41.0, 0.0456, 0.061}};
    // k = 12 gives the short last split, 12000–12400 m, with 1620 s estimated, 1100 s elapsed and
    // 14300 s at its end: 27 min 00 s, 18 min 20 s and 3 h 58 min 20 s.
    for (int k = 0; k < 13; ++k)
        d.splits.push_back({1000.0 * k, std::min(12400.0, 1000.0 * (k + 1)), k < 6 ? 130.0 : 8.0,
                            k < 6 ? 4.0 : 120.0, 1500.0 + 10 * k, 1100.0, 1100.0 * (k + 1)});
    d.bbox = {41.60, 2.00, 41.65, 2.08};
    d.map.meanLatitude = 41.625;
    std::vector<MapVertex> loop;
    for (int i = 0; i <= 124; ++i) {
        const double t = i / 124.0 * 2 * 3.14159265358979;
        loop.push_back(
            {41.625 + 0.025 * std::sin(t), 2.04 + 0.04 * std::cos(t), i * 100.0, i < 62 ? 2 : 6});
    }
    d.map.segments = {loop};
    // The reverse direction swaps ascent and descent; 18600 s is the 5 h 10 min the page shows.
    d.reverse = {22.9876, 790.2, 812.4, 5 * 3600 + 10 * 60, 3};
    d.paceVsEstimate = 0.88; // un 12 % más rápido
    d.places = {{"Font del Bou", 41.645, 2.04, 3150, 40, 1201.4},
                {"", 41.6, 2.04, 9300, 5, std::nullopt}};
    a.details = d;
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

    RouteDetails d;
    d.estimatedTimeS = 9000;
    d.estimatedTimeIsLowerBound = true;
    d.effortLevel = 2;
    d.bbox = {45.0, 7.0, 45.09, 7.0};
    d.map.meanLatitude = 45.045;
    d.map.segments = {{{45.0, 7.0, 0, kNoGradeBand}, {45.045, 7.0, 5000, kNoGradeBand}},
                      {{45.05, 7.0, 5000, kNoGradeBand}, {45.09, 7.0, 10000, kNoGradeBand}}};
    // With no gains, losses or elapsed times, each split counts 900 s from its distance alone,
    // shown as at least 15 min 00 s.
    for (int k = 0; k < 10; ++k)
        d.splits.push_back({1000.0 * k, 1000.0 * (k + 1), std::nullopt, std::nullopt, 900,
                            std::nullopt, std::nullopt});
    d.reverse = {10.0, std::nullopt, std::nullopt, 9000, 2};
    a.details = d;
    return a;
}

} // namespace torvel::testing
