// SPDX-License-Identifier: MIT
#include "difficulty_index.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace torvel {

namespace {

// Distances closer than this to a segment's end count as its end, so that floating-point
// noise in the length never adds a sample or a bin of a few nanometres.
constexpr double kEndToleranceM = 1e-6;
constexpr double kSpikeM = 10.0;
constexpr int kSpikeHalfWindow = 2;
constexpr int kSmoothHalfWindow = 4;
constexpr double kDeadBandM = 1.5;

// Linear interpolation of z over the non-decreasing x at t, walking `at` forward: callers ask
// for increasing t, so a whole segment costs one pass. X and Z index like a vector.
template<typename X, typename Z>
double interpolateForward(const X &x, const Z &z, std::size_t &at, double t)
{
    while (at + 1 < x.size() && x[at + 1] < t)
        ++at;
    if (at + 1 >= x.size() || x[at + 1] <= x[at])
        return z[at];
    double w = (t - x[at]) / (x[at + 1] - x[at]);
    w = std::clamp(w, 0.0, 1.0);
    return z[at] + (z[at + 1] - z[at]) * w;
}

// The sample distances of a segment of this length: 0, 10, 20 ... and its end.
std::vector<double> sampleDistances(double length)
{
    std::vector<double> x;
    x.reserve(std::size_t(length / kSampleStepM) + 2);
    for (std::size_t k = 0;; ++k) {
        double t = double(k) * kSampleStepM;
        if (k > 0 && t >= length - kEndToleranceM)
            break;
        x.push_back(t);
    }
    if (length > kEndToleranceM)
        x.push_back(length);
    return x;
}

// The elevations at sampleDistances(length) of the points at distances (which end at
// length): the last one, the end's, is the last point's.
template<typename X, typename Z>
std::vector<double> elevationsAt(const X &distances, const Z &elevations,
                                 const std::vector<double> &samples, double length)
{
    std::vector<double> z;
    z.reserve(samples.size());
    const std::size_t interpolated = samples.size() - (length > kEndToleranceM ? 1 : 0);
    std::size_t at = 0;
    for (std::size_t k = 0; k < interpolated; ++k)
        z.push_back(interpolateForward(distances, elevations, at, samples[k]));
    if (interpolated < samples.size())
        z.push_back(elevations[elevations.size() - 1]);
    return z;
}

// Resampling over any sequence of distances and elevations.
template<typename X, typename Z> Samples resampleAlong(const X &distances, const Z &elevations)
{
    Samples s;
    if (distances.size() == 0)
        return s;
    const double length = distances[distances.size() - 1];
    s.distanceM = sampleDistances(length);
    s.elevationM = elevationsAt(distances, elevations, s.distanceM, length);
    return s;
}

// Each point's elevation with the gaps filled, worked out as it is read: a segment of a
// million points needs no list of a million filled values. Reads in either direction cost
// one pass, as the gap last read is kept.
class FilledElevations
{
public:
    FilledElevations(const TrackPoints &points, const std::vector<double> &distances)
        : m_points(points), m_distances(distances)
    { }
    std::size_t size() const { return m_points.size(); }
    double operator[](std::size_t i) const
    {
        if (const std::optional<double> own = m_points.elevation(i))
            return *own;
        if (!(m_before == kNone || m_before < i) || !(i < m_after))
            findGapAround(i);
        if (m_before == kNone)
            return m_after < size() ? *m_points.elevation(m_after) : 0.0;
        const double before = *m_points.elevation(m_before);
        if (m_after == size())
            return before;
        const double span = m_distances[m_after] - m_distances[m_before];
        const double w = span > 0 ? (m_distances[i] - m_distances[m_before]) / span : 0.0;
        return before + (*m_points.elevation(m_after) - before) * w;
    }

private:
    static constexpr std::size_t kNone = std::size_t(-1);

    // The points with an elevation on either side of i, which has none.
    void findGapAround(std::size_t i) const
    {
        m_before = i - 1;
        while (m_before != kNone && !m_points.elevation(m_before))
            --m_before;
        m_after = i + 1;
        while (m_after < size() && !m_points.elevation(m_after))
            ++m_after;
    }

    const TrackPoints &m_points;
    const std::vector<double> &m_distances;
    // The gap last read: the points with an elevation before (kNone: none) and after it
    // (size(): none). Empty at first.
    mutable std::size_t m_before = kNone;
    mutable std::size_t m_after = 0;
};

// A segment's points walked from its far end, without a copy: each point's distance from
// that end, and the points' values in reverse order.
struct FromFarEnd
{
    const std::vector<double> &distances;
    std::size_t size() const { return distances.size(); }
    double operator[](std::size_t i) const
    {
        return distances.back() - distances[distances.size() - 1 - i];
    }
};

template<typename Z> struct Reversed
{
    const Z &values;
    std::size_t size() const { return values.size(); }
    double operator[](std::size_t i) const { return values[values.size() - 1 - i]; }
};

// The spike filter, smoothing and dead band of spikeFiltered, smoothed and deadBanded, each
// in place: the samples of a long route are not copied three times over.
void filterSpikes(std::vector<double> &z)
{
    const std::size_t n = z.size();
    std::array<double, kSpikeHalfWindow> past {}; // the values before i, as they came
    if (n > 0)
        past[0] = z[0]; // the first sample stays
    std::array<double, 2 * kSpikeHalfWindow + 1> window;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const std::size_t h = std::min<std::size_t>({kSpikeHalfWindow, i, n - 1 - i});
        const std::size_t size = 2 * h + 1;
        for (std::size_t k = 0; k < size; ++k) {
            const std::size_t at = i - h + k;
            window[k] = at < i ? past[at % kSpikeHalfWindow] : z[at];
        }
        const double own = z[i];
        past[i % kSpikeHalfWindow] = own;
        // The median lies more than 10 m below (above) own exactly when more than half the
        // window does: most samples are no spike and need no median.
        std::size_t below = 0, above = 0;
        for (std::size_t k = 0; k < size; ++k) {
            below += own - window[k] > kSpikeM ? 1 : 0;
            above += window[k] - own > kSpikeM ? 1 : 0;
        }
        if (below <= h && above <= h)
            continue;
        std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(h),
                         window.begin() + std::ptrdiff_t(size));
        const double median = window[h];
        if (std::abs(own - median) > kSpikeM)
            z[i] = median;
    }
}

void smooth(std::vector<double> &z)
{
    const std::size_t n = z.size();
    std::array<double, kSmoothHalfWindow> past {}; // the values before i, as they came
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t h = std::min<std::size_t>({kSmoothHalfWindow, i, n - 1 - i});
        double sum = 0;
        for (std::size_t k = i - h; k <= i + h; ++k)
            sum += k < i ? past[k % kSmoothHalfWindow] : z[k];
        past[i % kSmoothHalfWindow] = z[i];
        z[i] = sum / double(2 * h + 1);
    }
}

void deadBand(std::vector<double> &z)
{
    for (std::size_t i = 1; i < z.size(); ++i)
        z[i] = std::min(std::max(z[i - 1], z[i] - kDeadBandM), z[i] + kDeadBandM);
}

// 100 m bins over samples at distances x with elevations z.
std::vector<ElevationBin> binsAlong(const std::vector<double> &x, const std::vector<double> &z)
{
    std::vector<ElevationBin> bins;
    if (x.size() < 2)
        return bins;
    const double length = x.back();
    bins.reserve(std::size_t(length / kBinLengthM) + 1);
    std::size_t at = 0;
    double startElevation = z.front();
    for (std::size_t b = 0;; ++b) {
        double start = double(b) * kBinLengthM;
        if (start >= length - kEndToleranceM)
            break;
        double end = std::min(start + kBinLengthM, length);
        if (length - end < kEndToleranceM)
            end = length;
        double endElevation = end == length ? z.back() : interpolateForward(x, z, at, end);
        bins.push_back({start, end - start, startElevation, endElevation});
        startElevation = endElevation;
    }
    return bins;
}

} // namespace

std::vector<double> filledElevations(const TrackSegment &segment,
                                     const std::vector<double> &distances)
{
    const FilledElevations filled(segment.points, distances);
    std::vector<double> z;
    z.reserve(filled.size());
    for (std::size_t i = 0; i < filled.size(); ++i)
        z.push_back(filled[i]);
    return z;
}

Samples resample(const std::vector<double> &distances, const std::vector<double> &elevations)
{
    return resampleAlong(distances, elevations);
}

std::vector<double> spikeFiltered(const std::vector<double> &z)
{
    std::vector<double> out(z);
    filterSpikes(out);
    return out;
}

std::vector<double> smoothed(const std::vector<double> &z)
{
    std::vector<double> out(z);
    smooth(out);
    return out;
}

std::vector<double> deadBanded(const std::vector<double> &z)
{
    std::vector<double> f(z);
    deadBand(f);
    return f;
}

double binCostM(double lengthM, double dh)
{
    if (!(lengthM > 0))
        return 0;
    if (dh > 0) {
        double u = dh;
        return u / lengthM <= 0.20 ? lengthM + 8 * u + 25 * u * u / lengthM : 18 * u;
    }
    double d = -dh;
    double s = d / lengthM;
    return lengthM + 10 * d * std::clamp(s - 0.10, 0.0, 0.20);
}

std::vector<ElevationBin> elevationBins(const Samples &filtered)
{
    return binsAlong(filtered.distanceM, filtered.elevationM);
}

namespace {

// The spike filter, smoothing and dead band of the elevations z sampled at distances x, then
// the bins and their costs.
void rateSamples(const std::vector<double> &x, std::vector<double> &z, RatedSegment &rated,
                 const IndexOptions &options)
{
    if (options.filters) {
        filterSpikes(z);
        smooth(z);
        deadBand(z);
    }
    rated.bins = binsAlong(x, z);
    for (const ElevationBin &bin : rated.bins)
        rated.costM += binCostM(bin.lengthM, bin.endElevationM - bin.startElevationM);
}

// The route's figures from its rated segments.
IndexRating summed(std::vector<RatedSegment> segments)
{
    IndexRating rating;
    double cost = 0, ascent = 0, descent = 0;
    bool anyElevation = false;
    for (const RatedSegment &rated : segments) {
        if (rated.hasElevation) {
            for (const ElevationBin &bin : rated.bins) {
                ascent += bin.climbM();
                descent += bin.descentM();
            }
            anyElevation = true;
        } else {
            rating.lowerBound = rating.lowerBound || rated.lengthM > 0;
        }
        rating.distanceM += rated.lengthM;
        cost += rated.costM;
    }
    rating.segments = std::move(segments);
    rating.index = cost / 1000.0;
    rating.lowerBound = rating.lowerBound || !anyElevation;
    if (anyElevation) {
        rating.ascentM = ascent;
        rating.descentM = descent;
    }
    return rating;
}

} // namespace

IndexRating rateTrack(const Track &track, const IndexOptions &options)
{
    std::vector<RatedSegment> segments;
    segments.reserve(track.segments.size());
    for (const TrackSegment &segment : track.segments) {
        RatedSegment rated;
        const std::vector<double> &distances = segment.points.distancesM();
        rated.lengthM = segment.points.lengthM();
        rated.hasElevation = hasElevation(segment);
        if (rated.hasElevation) {
            rated.filtered = resampleAlong(distances, FilledElevations(segment.points, distances));
            rateSamples(rated.filtered.distanceM, rated.filtered.elevationM, rated, options);
        } else {
            rated.costM = rated.lengthM;
        }
        segments.push_back(std::move(rated));
    }
    return summed(std::move(segments));
}

IndexRating rateTrackReversed(const Track &track, const IndexRating &forward,
                              const IndexOptions &options)
{
    std::vector<RatedSegment> segments;
    segments.reserve(track.segments.size());
    for (std::size_t s = track.segments.size(); s-- > 0;) {
        const RatedSegment &ahead = forward.segments[s];
        RatedSegment rated;
        rated.lengthM = ahead.lengthM;
        rated.hasElevation = ahead.hasElevation;
        if (rated.hasElevation) {
            // The same legs walked from the far end, sampled at the same distances.
            const TrackPoints &points = track.segments[s].points;
            const std::vector<double> &x = ahead.filtered.distanceM;
            const FilledElevations filled(points, points.distancesM());
            std::vector<double> z
                = elevationsAt(FromFarEnd {points.distancesM()},
                               Reversed<FilledElevations> {filled}, x, rated.lengthM);
            rateSamples(x, z, rated, options);
        } else {
            rated.costM = rated.lengthM;
        }
        segments.push_back(std::move(rated));
    }
    return summed(std::move(segments));
}

} // namespace torvel
