// SPDX-License-Identifier: MIT
#include "splits.h"

#include "walking_time.h"

#include <cmath>
#include <optional>
#include <utility>

namespace torvel {

namespace {

// A bin that starts within this of a kilometre's boundary starts that kilometre: the sum of
// the segments' lengths before it must not put it back in the one before by a rounding.
constexpr double kBoundaryToleranceM = 1e-6;

// The clock of one segment along its distance, read at increasing distances.
class SegmentClock
{
public:
    SegmentClock(const TrackSegment &segment, const std::vector<double> &distances)
    {
        for (std::size_t i = 0; i < segment.points.size(); ++i)
            if (segment.points[i].time)
                m_timed.emplace_back(distances[i], *segment.points[i].time);
    }

    // The time at distance x from the segment's start; held at the ends.
    std::optional<double> at(double x)
    {
        if (m_timed.empty())
            return std::nullopt;
        while (m_next < m_timed.size() && m_timed[m_next].first < x)
            ++m_next;
        if (m_next == 0)
            return m_timed.front().second;
        if (m_next == m_timed.size())
            return m_timed.back().second;
        const auto &[x0, t0] = m_timed[m_next - 1];
        const auto &[x1, t1] = m_timed[m_next];
        return x1 > x0 ? t0 + (t1 - t0) * (x - x0) / (x1 - x0) : t1;
    }

private:
    std::vector<std::pair<double, double>> m_timed; // distance, time
    std::size_t m_next = 0; // first timed point at or past the last distance asked for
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
