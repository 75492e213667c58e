// SPDX-License-Identifier: MIT
#include "splits.h"

#include "walking_time.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace torvel {

namespace {

// A bin that starts within this of a kilometre's boundary starts that kilometre: the sum of
// the segments' lengths before it must not put it back in the one before by a rounding.
constexpr double kBoundaryToleranceM = 1e-6;

// The clock of one segment along its distance, read at increasing distances: one pass over
// the points in all, whatever the number of readings.
class SegmentClock
{
public:
    SegmentClock(const TrackSegment &segment, const std::vector<double> &distances)
        : m_points(segment.points), m_distances(distances)
    { }

    // The time at distance x from the segment's start, linear between the timed points about
    // it; held at the ends; empty when no point has a time.
    std::optional<double> at(double x)
    {
        while (m_next < m_points.size() && m_distances[m_next] < x) {
            if (m_points[m_next].time)
                m_before = m_next;
            ++m_next;
        }
        if (m_after < m_next)
            m_after = m_next;
        while (m_after < m_points.size() && !m_points[m_after].time)
            ++m_after;
        const bool before = m_before < m_points.size();
        const bool after = m_after < m_points.size();
        if (!before && !after)
            return std::nullopt;
        if (!after)
            return m_points[m_before].time;
        if (!before)
            return m_points[m_after].time;
        const double x0 = m_distances[m_before], x1 = m_distances[m_after];
        const double t0 = *m_points[m_before].time, t1 = *m_points[m_after].time;
        return x1 > x0 ? t0 + (t1 - t0) * (x - x0) / (x1 - x0) : t1;
    }

private:
    const TrackPoints &m_points;
    const std::vector<double> &m_distances;
    std::size_t m_next = 0; // first point at or past the last distance asked for
    std::size_t m_before = std::size_t(-1); // last timed point before it; none yet
    std::size_t m_after = 0; // first timed point from m_next on
};

// The track's first and last time stamps, when they differ.
std::optional<double> firstTime(const Track &track)
{
    std::optional<double> first, last;
    for (const TrackSegment &segment : track.segments)
        for (const TrackPoint &p : segment.points)
            if (p.time) {
                if (!first)
                    first = p.time;
                last = p.time;
            }
    return first && *first != *last ? first : std::nullopt;
}

// What goes into the splits from one segment: each 100 m bin, or where the segment has no
// elevation, its length cut at the route's kilometres.
struct Stretch
{
    double startM = 0; // from the segment's start
    double lengthM = 0;
    const ElevationBin *bin = nullptr; // none without elevation
};

std::vector<Stretch> stretchesOf(const RatedSegment &segment, double offset)
{
    std::vector<Stretch> pieces;
    if (segment.hasElevation) {
        for (const ElevationBin &bin : segment.bins)
            pieces.push_back({bin.startM, bin.lengthM, &bin});
        return pieces;
    }
    for (double x = 0; x < segment.lengthM - kBoundaryToleranceM;) {
        double next
            = (std::floor((offset + x + kBoundaryToleranceM) / 1000.0) + 1) * 1000.0 - offset;
        if (next > segment.lengthM - kBoundaryToleranceM) // no sliver of a split at the end
            next = segment.lengthM;
        pieces.push_back({x, next - x, nullptr});
        x = next;
    }
    return pieces;
}

} // namespace

std::vector<Split> kilometreSplits(const Track &track, const IndexRating &rating)
{
    std::vector<Split> splits;
    const std::optional<double> first = firstTime(track);
    long kilometre = -1;
    std::optional<double> startTime; // on the clock, of the split being filled
    double offset = 0;
    for (std::size_t s = 0; s < rating.segments.size(); ++s) {
        const RatedSegment &segment = rating.segments[s];
        std::optional<SegmentClock> clock;
        if (first && segment.lengthM > 0)
            clock.emplace(track.segments[s], track.segments[s].points.distancesM());
        for (const Stretch &piece : stretchesOf(segment, offset)) {
            const auto k = static_cast<long>(
                std::floor((offset + piece.startM + kBoundaryToleranceM) / 1000.0));
            const std::optional<double> at
                = clock ? clock->at(piece.startM) : std::optional<double>();
            if (splits.empty() || k != kilometre) {
                splits.emplace_back();
                splits.back().startM = offset + piece.startM;
                splits.back().gainM = splits.back().lossM = 0.0;
                kilometre = k;
                startTime = at;
            }
            Split &split = splits.back();
            split.endM = offset + piece.startM + piece.lengthM;
            if (piece.bin && split.gainM) {
                *split.gainM += piece.bin->climbM();
                *split.lossM += piece.bin->descentM();
            } else {
                split.gainM.reset();
                split.lossM.reset();
            }
            split.estimatedS
                += piece.bin ? walkingTimeS(*piece.bin) : walkingTimeS(piece.lengthM, 0, 0);
            split.elapsedS.reset();
            split.elapsedAtEndS.reset();
            if (const auto end = clock ? clock->at(piece.startM + piece.lengthM) : std::nullopt) {
                split.elapsedAtEndS = *end - *first;
                if (startTime)
                    split.elapsedS = *end - *startTime;
            }
        }
        offset += segment.lengthM;
    }
    return splits;
}

} // namespace torvel
