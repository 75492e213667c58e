// SPDX-License-Identifier: MIT
#include "climbs.h"

#include <algorithm>
#include <numeric>

namespace torvel {

namespace {

// The bin boundaries of one segment: P0 at its start, then one after each bin.
class Boundaries
{
public:
    // Holds a reference to the segment, so it must not outlive it. f and x need at least one bin,
    // because boundary 0 reads bins.front().
    Boundaries(const RatedSegment &segment, double offsetM) : m_segment(segment), m_offset(offsetM)
    { }
    std::size_t last() const { return m_segment.bins.size(); }
    double f(std::size_t i) const
    {
        return i == 0 ? m_segment.bins.front().startElevationM
                      : m_segment.bins[i - 1].endElevationM;
    }
    // Adds the segment's offset, so climb positions are route distances, not segment distances.
    double x(std::size_t i) const
    {
        if (i == 0)
            return m_offset + m_segment.bins.front().startM;
        const ElevationBin &bin = m_segment.bins[i - 1];
        return m_offset + bin.startM + bin.lengthM;
    }
    // The greatest climb per metre of the bins between boundaries s and m.
    double maxGrade(std::size_t s, std::size_t m) const
    {
        // Starts at 0, so bins that only descend never give a negative maximum.
        double steepest = 0;
        for (std::size_t b = s; b < m; ++b) {
            const ElevationBin &bin = m_segment.bins[b];
            if (bin.lengthM > 0)
                steepest = std::max(steepest, bin.climbM() / bin.lengthM);
        }
        return steepest;
    }

private:
    const RatedSegment &m_segment;
    double m_offset;
};

void close(const Boundaries &p, std::size_t s, std::size_t m, std::vector<Climb> &climbs)
{
    const double gain = p.f(m) - p.f(s);
    const double length = p.x(m) - p.x(s);
    // The negated comparisons also reject a NaN grade from a zero length. When s equals m the gain
    // is 0, which fails the first test.
    if (!(gain >= kClimbMinGainM) || !(gain / length >= kClimbMinMeanGrade))
        return;
    climbs.push_back({p.x(s), length, gain, gain / length, p.maxGrade(s, m)});
}

} // namespace

std::vector<Climb> findClimbs(const IndexRating &rating)
{
    std::vector<Climb> climbs;
    double offset = 0;
    for (const RatedSegment &segment : rating.segments) {
        if (!segment.bins.empty()) {
            const Boundaries p(segment, offset);
            std::size_t s = 0;
            std::size_t m = 0;
            // Tracks a start s and a top m. With heights 100, 120, 140, 125 the top is boundary 2;
            // the 15 m drop closes s=0, m=2 with 40 m gain, and the search restarts at boundary 3.
            for (std::size_t i = 1; i <= p.last(); ++i) {
                if (p.f(i) > p.f(m)) {
                    m = i; // a higher top
                } else if (p.f(m) - p.f(i) > kClimbEndDropM) {
                    close(p, s, m, climbs); // 10 m below the top: the climb ended
                    s = m = i;
                } else if (p.f(i) < p.f(s)) {
                    // The top is still within 10 m but the route has gone below the start, so the
                    // climb is restarted from this lower point.
                    s = m = i; // a lower start
                }
            }
            // Closes the climb still open at the segment's end, so no climb ever spans two
            // segments.
            close(p, s, m, climbs);
        }
        // Added even for a segment without bins, keeping later positions as route distances.
        offset += segment.lengthM;
    }
    return climbs;
}

std::optional<std::size_t> steepestClimb(const std::vector<Climb> &climbs)
{
    if (climbs.empty())
        return std::nullopt;
    std::size_t steepest = 0;
    for (std::size_t i = 1; i < climbs.size(); ++i)
        if (climbs[i].meanGrade > climbs[steepest].meanGrade)
            steepest = i;
    return steepest;
}

std::vector<std::size_t> listedClimbs(const std::vector<Climb> &climbs, std::size_t most)
{
    std::vector<std::size_t> order(climbs.size());
    std::iota(order.begin(), order.end(), 0);
    // When all climbs fit, they are returned in route order, unsorted.
    if (climbs.size() > most) {
        // climbs cannot be empty here, since its size exceeds most.
        const std::size_t steepest = *steepestClimb(climbs);
        // The steepest first, then by gain; the first of equal gains first.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if ((a == steepest) != (b == steepest))
                return a == steepest;
            return climbs[a].gainM > climbs[b].gainM;
        });
        // Keeps the steepest and the largest gains, then sorts back into route order.
        order.resize(most);
        std::sort(order.begin(), order.end());
    }
    return order;
}

} // namespace torvel
