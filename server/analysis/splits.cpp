// SPDX-License-Identifier: MIT
#include "splits.h"

#include "walking_time.h"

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
    const std::vector<TrackPoint> &m_points;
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

} // namespace

std::vector<Split> kilometreSplits(const Track &track, const IndexRating &rating)
{
    std::vector<Split> splits;
    const std::optional<double> start = firstTime(track);
    long kilometre = -1;
    double offset = 0;
    for (std::size_t s = 0; s < rating.segments.size(); ++s) {
        const RatedSegment &segment = rating.segments[s];
        std::optional<SegmentClock> clock;
        if (start && !segment.bins.empty())
            clock.emplace(track.segments[s], segment.distancesM);
        for (const ElevationBin &bin : segment.bins) {
            const auto k = static_cast<long>(
                std::floor((offset + bin.startM + kBoundaryToleranceM) / 1000.0));
            if (splits.empty() || k != kilometre) {
                splits.emplace_back();
                kilometre = k;
            }
            Split &split = splits.back();
            split.endM = offset + bin.startM + bin.lengthM;
            split.gainM += bin.climbM();
            split.lossM += bin.descentM();
            split.estimatedS += walkingTimeS(bin);
            split.elapsedS.reset();
            if (clock)
                if (const auto t = clock->at(bin.startM + bin.lengthM))
                    split.elapsedS = *t - *start;
        }
        offset += segment.lengthM;
    }
    return splits;
}

} // namespace torvel
