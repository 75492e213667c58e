// SPDX-License-Identifier: MIT
#include "analysis.h"

#include "category.h"
#include "difficulty_index.h"

#include <algorithm>
#include <cmath>

namespace torvel {

namespace {

// A gap between timed points counts as moving when the distance covered is at least 0.5 m for each
// of its seconds.
constexpr double kMovingSpeedMps = 0.5;

struct BandEdge
{
    int fromTenths; // grade in tenths of a percent
    int toTenths; // -1 for the open top band
};

// Flat, then the climbing and descending bands by the size of the grade.
constexpr BandEdge kEdges[] = {{20, 50}, {50, 100}, {100, 200}, {200, -1}};

std::vector<GradeBand> gradeBands(const IndexRating &rating)
{
    double flat = 0, total = 0;
    double up[4] = {}, down[4] = {};
    for (const RatedSegment &segment : rating.segments) {
        for (const ElevationBin &bin : segment.bins) {
            if (!(bin.lengthM > 0))
                continue;
            double dh = bin.endElevationM - bin.startElevationM;
            // The grade is rounded to tenths of a percent: 7 m over a 100 m bin gives 70, which
            // falls in the 5-10 % band.
            long tenths = std::lround(std::abs(dh) / bin.lengthM * 1000.0);
            total += bin.lengthM;
            // Below 20 tenths (2.0 %) the bin is flat. At 20 or more, dh cannot be zero, so its
            // sign picks up or down.
            if (tenths < kEdges[0].fromTenths) {
                flat += bin.lengthM;
                continue;
            }
            int band = 3;
            // Walks down from the open top band to the first one whose lower edge the grade
            // reaches; 200 tenths is already band 3.
            while (band > 0 && tenths < kEdges[band].fromTenths)
                --band;
            (dh > 0 ? up : down)[band] += bin.lengthM;
        }
    }
    std::vector<GradeBand> bands;
    // Without any bin of positive length, the list stays empty instead of dividing by zero.
    if (!(total > 0))
        return bands;
    auto share = [total](double length) { return 100.0 * length / total; };
    // Gives nine bands in order: flat, the four up bands, then the four down bands, each as a
    // share of the total bin length.
    bands.push_back({GradeBand::Direction::Flat, 0.0, 2.0, share(flat)});
    for (auto direction : {GradeBand::Direction::Up, GradeBand::Direction::Down}) {
        for (int b = 0; b < 4; ++b) {
            GradeBand band;
            band.direction = direction;
            band.fromPct = kEdges[b].fromTenths / 10.0;
            if (kEdges[b].toTenths >= 0)
                band.toPct = kEdges[b].toTenths / 10.0;
            band.sharePct = share(direction == GradeBand::Direction::Up ? up[b] : down[b]);
            bands.push_back(band);
        }
    }
    return bands;
}

// Distances come from the rating: along the track between consecutive timed points.
void addTimes(const Track &track, const IndexRating &rating, Analysis &a)
{
    std::optional<double> first, last;
    double moving = 0;
    for (std::size_t s = 0; s < track.segments.size(); ++s) {
        const auto &points = track.segments[s].points;
        // Indexed in step with track.segments, and with one distance per point of the segment.
        const auto &distances = rating.segments[s].distancesM;
        // previous restarts in each segment, so gaps between segments count toward elapsed time
        // but never toward moving time.
        std::size_t previous = points.size(); // none yet
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!points[i].time)
                continue;
            if (!first)
                first = points[i].time;
            last = points[i].time;
            if (previous != points.size()) {
                double dt = *points[i].time - *points[previous].time;
                double d = distances[i] - distances[previous];
                // For example, points 10 s apart and 6 m along count as moving (6 ≥ 5), while 4 m
                // would not.
                if (dt > 0 && d >= kMovingSpeedMps * dt)
                    moving += dt;
            }
            previous = i;
        }
    }
    // This compares the times, so if every timed point has the same stamp, both stay empty. A last
    // stamp earlier than the first gives an elapsed time of 0.
    if (first && last && first != last) {
        a.elapsedS = std::max(0.0, *last - *first);
        a.movingS = moving;
    }
}

} // namespace

const char *directionKey(GradeBand::Direction direction)
{
    switch (direction) {
    case GradeBand::Direction::Flat:
        return "flat";
    case GradeBand::Direction::Up:
        return "up";
    case GradeBand::Direction::Down:
        return "down";
    }
    // Reached only for a value outside the enum's three.
    return "flat";
}

Analysis analyseTrack(const Track &track)
{
    Analysis a;
    a.name = track.name;
    a.format = track.format;
    a.segments = track.segments.size();
    for (const TrackSegment &segment : track.segments)
        a.points += segment.points.size();

    IndexRating rating = rateTrack(track);
    a.distanceM = rating.distanceM;
    a.index = rating.index;
    a.indexIsLowerBound = rating.lowerBound;
    a.ascentM = rating.ascentM;
    a.descentM = rating.descentM;
    a.category = categoryFor(a.index, a.distanceM);
    a.gradeBands = gradeBands(rating);

    // offset grows by every segment's length, with or without elevation, so profile distances run
    // over the whole route.
    double offset = 0;
    for (const RatedSegment &segment : rating.segments) {
        if (segment.hasElevation && !segment.filtered.elevationM.empty()) {
            if (!a.profile)
                a.profile.emplace();
            const auto &z = segment.filtered.elevationM;
            auto [low, high] = std::minmax_element(z.begin(), z.end());
            // value_or seeds the extremes from the first segment with elevation, and each later
            // one can only widen them.
            a.minElevationM = std::min(a.minElevationM.value_or(*low), *low);
            a.maxElevationM = std::max(a.maxElevationM.value_or(*high), *high);
            a.profile->emplace_back(offset, z.front());
            // After the segment's first filtered elevation at its start, adds one point at each
            // bin's end, offset + startM + lengthM.
            for (const ElevationBin &bin : segment.bins)
                a.profile->emplace_back(offset + bin.startM + bin.lengthM, bin.endElevationM);
        }
        offset += segment.lengthM;
    }
    addTimes(track, rating, a);
    return a;
}

} // namespace torvel
