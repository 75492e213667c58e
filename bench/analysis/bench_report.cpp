// SPDX-License-Identifier: MIT
// Time to make the result page and the PDF report of a 10 000 km route, with every figure
// (estimated time, climbs, splits, map, the route the other way round), once the analysis
// is done: the service makes both on each request. Usage: bench_report [km] [runs]

#include "analysis.h"
#include "great_circle.h"
#include "pages.h"
#include "pdf_report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A route wandering east across a continent or two, a point about every 50 m, over hills of
// every size, with a time stamp at each point.
torvel::Track longRoute(double km)
{
    torvel::Track track;
    track.name = "Travesía de " + std::to_string(long(km)) + " km";
    torvel::TrackSegment segment;
    segment.points.reserve(static_cast<std::size_t>(km * 20) + 1);
    double lat = 36.0, lon = -9.0;
    for (double s = 0; s < km * 1000;) {
        if (!segment.points.empty()) {
            const torvel::TrackPoint &last = segment.points.back();
            s += torvel::haversineM(last.latitude, last.longitude, lat, lon);
        }
        const double heading
            = kPi / 2 - 0.25 + 0.5 * std::sin(s / 400000) + 0.4 * std::sin(s / 9000);
        torvel::TrackPoint p;
        p.latitude = lat;
        p.longitude = lon;
        p.elevation
            = 900 + 700 * std::sin(s / 60000) + 250 * std::sin(s / 7000) + 40 * std::sin(s / 600);
        p.time = 1781422200.0 + s / 1.1;
        segment.points.push_back(p);
        lat += 50 * std::cos(heading) / torvel::kEarthRadiusM * 180 / kPi;
        lon += 50 * std::sin(heading) / (torvel::kEarthRadiusM * std::cos(lat * kPi / 180)) * 180
            / kPi;
    }
    track.segments.push_back(std::move(segment));
    return track;
}

template<typename Make> std::vector<double> timesMs(int runs, Make make, std::size_t &bytes)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        bytes = make().size();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    const double km = argc > 1 ? std::atof(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const torvel::Track track = longRoute(km);
    const auto begin = std::chrono::steady_clock::now();
    const torvel::Analysis a = torvel::analyseTrack(track);
    const double analysisS
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const torvel::RouteDetails &d = *a.details;
    std::size_t vertices = 0;
    for (const auto &line : d.map.segments)
        vertices += line.size();
    std::printf("route: %.0f km, %zu points, %zu climbs, %zu splits, %zu map vertices "
                "(analysis %.2f s)\n",
                a.distanceM / 1000, a.points, d.climbs.size(), d.splits.size(), vertices,
                analysisS);
    // The first of each warms the fonts up, as the service's first request does once.
    std::size_t pageBytes = 0, pdfBytes = 0;
    torvel::resultPage("0123456789abcdef0123456789abcdef", a);
    torvel::pdfReport(a);
    const auto page = timesMs(
        runs, [&] { return torvel::resultPage("0123456789abcdef0123456789abcdef", a); }, pageBytes);
    const auto pdf = timesMs(
        runs, [&] { return torvel::pdfReport(a); }, pdfBytes);
    std::printf("%-14s %10s %10s %12s\n", "", "best (ms)", "median", "size (KiB)");
    std::printf("%-14s %10.1f %10.1f %12.1f\n", "result page", page.front(), page[page.size() / 2],
                static_cast<double>(pageBytes) / 1024.0);
    std::printf("%-14s %10.1f %10.1f %12.1f\n", "PDF report", pdf.front(), pdf[pdf.size() / 2],
                static_cast<double>(pdfBytes) / 1024.0);
    std::printf("goal: each under 100 ms\n");
    return 0;
}
