// SPDX-License-Identifier: MIT
#pragma once

// The Torvel difficulty index: the length in kilometres of a flat walk that costs as much as
// the route (docs/index.md). Each function below is one pass over a segment; rateTrack runs
// them all.

#include "elevation_presence.h"
#include "track.h"

#include <optional>
#include <vector>

namespace torvel {

constexpr double kSampleStepM = 10.0;
constexpr double kBinLengthM = 100.0;

// Every point's elevation, gaps filled linearly along distances (one per point, the
// segment's own in the rating) and the ends held. Expects hasElevation(segment). The rating
// reads the same values point by point rather than keeping such a list.
std::vector<double> filledElevations(const TrackSegment &segment,
                                     const std::vector<double> &distances);

struct Samples
{
    std::vector<double> distanceM; // 0, 10, 20, ... and the segment's end
    std::vector<double> elevationM;
};

// elevations (one per distance, distances non-decreasing) sampled every 10 m from the start
// plus one last sample at the end.
Samples resample(const std::vector<double> &distances, const std::vector<double> &elevations);

// A sample more than 10 m from the median of the samples within 2 places of it is replaced
// by that median; the window shrinks symmetrically at the ends, the end samples stay.
std::vector<double> spikeFiltered(const std::vector<double> &z);

// Centred moving average over 4 samples on each side, shrinking symmetrically at the ends.
std::vector<double> smoothed(const std::vector<double> &z);

// f(0) = z(0); f(i) = min(max(f(i-1), z(i) - 1.5), z(i) + 1.5).
std::vector<double> deadBanded(const std::vector<double> &z);

// Cost in metres of flat walking of a bin of length lengthM whose elevation changes by dh.
double binCostM(double lengthM, double dh);

struct ElevationBin
{
    double startM = 0; // from the segment's start
    double lengthM = 0;
    double startElevationM = 0;
    double endElevationM = 0;
    double climbM() const
    {
        return endElevationM > startElevationM ? endElevationM - startElevationM : 0;
    }
    double descentM() const
    {
        return endElevationM < startElevationM ? startElevationM - endElevationM : 0;
    }
};

// 100 m bins from the start (the last may be shorter) with the elevation at their ends.
std::vector<ElevationBin> elevationBins(const Samples &filtered);

struct IndexOptions
{
    bool filters = true; // the spike filter, smoothing and dead band; off only in tests
};

// The distances to the points are the track's own (TrackPoints::distancesM).
struct RatedSegment
{
    double lengthM = 0;
    bool hasElevation = false;
    Samples filtered; // after every filter; empty without elevation
    std::vector<ElevationBin> bins; // empty without elevation
    double costM = 0; // the length itself without elevation
};

struct IndexRating
{
    std::vector<RatedSegment> segments;
    double distanceM = 0;
    double index = 0;
    // True when no segment has elevation, or some segment with length has none: such a
    // segment costs its length, as if it were flat.
    bool lowerBound = false;
    std::optional<double> ascentM; // empty when no segment has elevation
    std::optional<double> descentM;
};

IndexRating rateTrack(const Track &track, const IndexOptions &options = {});

// The rating of the route walked the other way round: every segment's points in reverse
// order, the segments taken from the last. forward must be rateTrack(track, options): the
// points are read from each segment's far end, sampled at the forward samples' distances
// (the same, 0, 10, 20 ... and the end, from either end), and the segments of the result
// keep only their bins and costs (their filtered samples are empty).
IndexRating rateTrackReversed(const Track &track, const IndexRating &forward,
                              const IndexOptions &options = {});

} // namespace torvel
