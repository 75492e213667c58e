// SPDX-License-Identifier: MIT
#include "difficulty_index.h"

#include "great_circle.h"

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

// Resampling over any sequence of distances and elevations.
template<typename X, typename Z> Samples resampleAlong(const X &distances, const Z &elevations)
{
    Samples s;
    if (distances.size() == 0)
        return s;
    const double length = distances[distances.size() - 1];
    s.distanceM.reserve(std::size_t(length / kSampleStepM) + 2);
    s.elevationM.reserve(s.distanceM.capacity());
    std::size_t at = 0;
    for (std::size_t k = 0;; ++k) {
        double t = double(k) * kSampleStepM;
        if (k > 0 && t >= length - kEndToleranceM)
            break;
        s.distanceM.push_back(t);
        s.elevationM.push_back(interpolateForward(distances, elevations, at, t));
    }
    if (length > kEndToleranceM) {
        s.distanceM.push_back(length);
        s.elevationM.push_back(elevations[elevations.size() - 1]);
    }
    return s;
}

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

struct Reversed
{
    const std::vector<double> &values;
    std::size_t size() const { return values.size(); }
    double operator[](std::size_t i) const { return values[values.size() - 1 - i]; }
};

} // namespace

std::vector<double> cumulativeDistances(const TrackSegment &segment)
{
    const auto &p = segment.points;
    // Filled as it grows: a list of a million points is written once, not cleared first.
    std::vector<double> d;
    d.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i)
        d.push_back(i == 0 ? 0.0
                           : d.back()
                            + haversineM(p[i - 1].latitude, p[i - 1].longitude, p[i].latitude,
                                         p[i].longitude));
    return d;
}

std::vector<double> filledElevations(const TrackSegment &segment,
                                     const std::vector<double> &distances)
{
    const auto &p = segment.points;
    std::vector<double> z;
    z.reserve(p.size());
    std::size_t previous = p.size(); // last index with an elevation, none yet
    for (std::size_t i = 0; i < p.size(); ++i) {
        z.push_back(p[i].elevation.value_or(0.0)); // a gap is filled once its end is known
        if (!p[i].elevation)
            continue;
        if (previous == p.size()) {
            std::fill(z.begin(), z.begin() + std::ptrdiff_t(i), z[i]);
        } else {
            double span = distances[i] - distances[previous];
            for (std::size_t k = previous + 1; k < i; ++k) {
                double w = span > 0 ? (distances[k] - distances[previous]) / span : 0.0;
                z[k] = z[previous] + (z[i] - z[previous]) * w;
            }
        }
        previous = i;
    }
    if (previous != p.size())
        std::fill(z.begin() + std::ptrdiff_t(previous) + 1, z.end(), z[previous]);
    return z;
}

Samples resample(const std::vector<double> &distances, const std::vector<double> &elevations)
{
    return resampleAlong(distances, elevations);
}

std::vector<double> spikeFiltered(const std::vector<double> &z)
{
    const std::size_t n = z.size();
    std::vector<double> out(z);
    std::array<double, 2 * kSpikeHalfWindow + 1> window;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        std::size_t h = std::min<std::size_t>({kSpikeHalfWindow, i, n - 1 - i});
        std::size_t size = 2 * h + 1;
        std::copy(z.begin() + std::ptrdiff_t(i - h), z.begin() + std::ptrdiff_t(i + h + 1),
                  window.begin());
        std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(h),
                         window.begin() + std::ptrdiff_t(size));
        double median = window[h];
        if (std::abs(z[i] - median) > kSpikeM)
            out[i] = median;
    }
    return out;
}

std::vector<double> smoothed(const std::vector<double> &z)
{
    const std::size_t n = z.size();
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t h = std::min<std::size_t>({kSmoothHalfWindow, i, n - 1 - i});
        double sum = 0;
        for (std::size_t k = i - h; k <= i + h; ++k)
            sum += z[k];
        out[i] = sum / double(2 * h + 1);
    }
    return out;
}

std::vector<double> deadBanded(const std::vector<double> &z)
{
    std::vector<double> f(z.size());
    for (std::size_t i = 0; i < z.size(); ++i)
        f[i] = i == 0 ? z[0] : std::min(std::max(f[i - 1], z[i] - kDeadBandM), z[i] + kDeadBandM);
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
    std::vector<ElevationBin> bins;
    const auto &x = filtered.distanceM;
    const auto &z = filtered.elevationM;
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

namespace {

// The spike filter, smoothing, dead band, bins and bin costs of a segment whose samples are set.
void rateSamples(RatedSegment &rated, const IndexOptions &options)
{
    if (options.filters)
        rated.filtered.elevationM = deadBanded(smoothed(spikeFiltered(rated.filtered.elevationM)));
    rated.bins = elevationBins(rated.filtered);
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
        rated.distancesM = cumulativeDistances(segment);
        rated.lengthM = rated.distancesM.empty() ? 0 : rated.distancesM.back();
        rated.hasElevation = hasElevation(segment);
        if (rated.hasElevation) {
            rated.filledElevationsM = filledElevations(segment, rated.distancesM);
            rated.filtered = resample(rated.distancesM, rated.filledElevationsM);
            rateSamples(rated, options);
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
            // The same legs walked from the far end.
            rated.filtered
                = resampleAlong(FromFarEnd {ahead.distancesM}, Reversed {ahead.filledElevationsM});
            rateSamples(rated, options);
        } else {
            rated.costM = rated.lengthM;
        }
        segments.push_back(std::move(rated));
    }
    return summed(std::move(segments));
}

} // namespace torvel
