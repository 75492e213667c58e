// SPDX-License-Identifier: MIT
#include "map_path.h"

#include "grade_bands.h"
#include "great_circle.h"

#include <algorithm>
#include <cmath>

namespace torvel {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
constexpr double kToleranceOfExtent = 1.0 / 2000;

// Calls emit(vertex) for each point of a segment and for each bin end between two points,
// in route order, each with the band of the line that leaves it; returns the last of them
// (a default vertex for a segment without points).
template<typename Emit>
MapVertex denseVertices(const TrackSegment &segment, const RatedSegment &rated, double offsetM,
                        Emit emit)
{
    const TrackPoints &points = segment.points;
    const auto &d = points.distancesM();
    const auto &bins = rated.bins;
    std::size_t b = 0; // the bin the line is in
    auto bandOf = [&](std::size_t bin) {
        return bins.empty() ? kNoGradeBand
                            : gradeBandIndex(bins[bin].lengthM,
                                             bins[bin].endElevationM - bins[bin].startElevationM);
    };
    int band = bandOf(0); // of bin b, taken once per bin
    auto binEnd = [&](std::size_t bin) { return bins[bin].startM + bins[bin].lengthM; };
    // Moves to the bin that holds the line leaving distance x.
    auto advanceTo = [&](double x) {
        const std::size_t was = b;
        while (b + 1 < bins.size() && x >= binEnd(b))
            ++b;
        if (b != was)
            band = bandOf(b);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0 && !bins.empty()) {
            // Bin ends strictly between the previous point and this one.
            while (b + 1 < bins.size() && binEnd(b) < d[i]) {
                const double x = binEnd(b);
                const double span = d[i] - d[i - 1];
                const double w = span > 0 ? std::clamp((x - d[i - 1]) / span, 0.0, 1.0) : 0.0;
                band = bandOf(++b);
                emit(MapVertex {
                    points.latitude(i - 1) + (points.latitude(i) - points.latitude(i - 1)) * w,
                    points.longitude(i - 1) + (points.longitude(i) - points.longitude(i - 1)) * w,
                    offsetM + x, band});
            }
        }
        if (!bins.empty())
            advanceTo(d[i]);
        emit(MapVertex {points.latitude(i), points.longitude(i), offsetM + d[i], band});
    }
    if (points.empty())
        return MapVertex {};
    const std::size_t last = points.size() - 1;
    return MapVertex {points.latitude(last), points.longitude(last), offsetM + d[last], band};
}

// The segments' lines with the vertices within tolerance of the last kept left out.
std::vector<std::vector<MapVertex>> simplified(const Track &track, const IndexRating &rating,
                                               const PlaneProjection &project, double tolerance)
{
    std::vector<std::vector<MapVertex>> lines;
    double offset = 0;
    const double tolerance2 = tolerance * tolerance;
    for (std::size_t s = 0; s < track.segments.size(); ++s) {
        const TrackSegment &segment = track.segments[s];
        std::vector<MapVertex> line;
        PlanePoint kept;
        // Whether the last vertex seen was left out: it is kept at the segment's end. The
        // vertex itself is not copied each time, which made most of the cost of this pass.
        bool lastLeftOut = false;
        const MapVertex last
            = denseVertices(segment, rating.segments[s], offset, [&](const MapVertex &v) {
                  const PlanePoint p = project(v.latitude, v.longitude);
                  const double dx = p.x - kept.x;
                  const double dy = p.y - kept.y;
                  lastLeftOut = !line.empty() && !(dx * dx + dy * dy >= tolerance2);
                  if (!lastLeftOut) {
                      line.push_back(v);
                      kept = p;
                  }
              });
        if (lastLeftOut)
            line.push_back(last);
        if (!line.empty())
            lines.push_back(std::move(line));
        offset += rating.segments[s].lengthM;
    }
    return lines;
}

} // namespace

PlaneProjection::PlaneProjection(double meanLatitude)
    : m_xPerDegree(kEarthRadiusM * kRadiansPerDegree * std::cos(meanLatitude * kRadiansPerDegree))
{ }

PlanePoint PlaneProjection::operator()(double latitude, double longitude) const
{
    return {m_xPerDegree * longitude, kEarthRadiusM * kRadiansPerDegree * latitude};
}

BoundingBox boundingBox(const Track &track)
{
    BoundingBox box {90, 180, -90, -180};
    for (const TrackSegment &segment : track.segments)
        for (std::size_t i = 0; i < segment.points.size(); ++i) {
            box.minLatitude = std::min(box.minLatitude, segment.points.latitude(i));
            box.maxLatitude = std::max(box.maxLatitude, segment.points.latitude(i));
            box.minLongitude = std::min(box.minLongitude, segment.points.longitude(i));
            box.maxLongitude = std::max(box.maxLongitude, segment.points.longitude(i));
        }
    return box;
}

double meanLatitude(const Track &track)
{
    double sum = 0;
    std::size_t count = 0;
    for (const TrackSegment &segment : track.segments)
        for (std::size_t i = 0; i < segment.points.size(); ++i) {
            sum += segment.points.latitude(i);
            ++count;
        }
    return count > 0 ? sum / double(count) : 0;
}

MapPath mapPath(const Track &track, const IndexRating &rating)
{
    MapPath path;
    path.meanLatitude = meanLatitude(track);
    const BoundingBox box = boundingBox(track);
    const PlaneProjection project(path.meanLatitude);
    const PlanePoint low = project(box.minLatitude, box.minLongitude);
    const PlanePoint high = project(box.maxLatitude, box.maxLongitude);
    const double extent = std::max(high.x - low.x, high.y - low.y);
    // Kept vertices lie at least the tolerance apart along the line, so the route's length
    // over the room for vertices is a tolerance that keeps no more than kMaxMapVertices.
    const std::size_t ends = 2 * track.segments.size();
    const double room = double(kMaxMapVertices > ends ? kMaxMapVertices - ends : 1);
    const double enough = std::max(rating.distanceM / room, 1e-6);
    // All points in one place still leave a tolerance, so that they shrink to one vertex.
    double tolerance = std::max(extent * kToleranceOfExtent, 1e-6);
    for (;;) {
        path.segments = simplified(track, rating, project, tolerance);
        std::size_t count = 0;
        for (const auto &line : path.segments)
            count += line.size();
        if (count <= kMaxMapVertices || tolerance >= enough)
            return path;
        // The count falls about as the tolerance grows: one more pass, seldom two.
        tolerance = std::min(enough, tolerance * double(count) / double(kMaxMapVertices) * 1.25);
    }
}

} // namespace torvel
