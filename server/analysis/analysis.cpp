// SPDX-License-Identifier: MIT
#include "analysis.h"

#include "category.h"
#include "climbs.h"
#include "difficulty_index.h"
#include "grade_bands.h"
#include "map_path.h"
#include "route_places.h"
#include "splits.h"
#include "walking_time.h"

#include <algorithm>

namespace torvel {

namespace {

// Intervals slower than this are counted as stops. Over 60 s, 30 m or more counts as moving.
constexpr double kMovingSpeedMps = 0.5;

// Distances along the track between consecutive timed points.
void addTimes(const Track &track, Analysis &a)
{
    std::optional<double> first, last;
    double moving = 0;
    for (const TrackSegment &segment : track.segments) {
        const TrackPoints &points = segment.points;
        // Reset per segment, so the gap between two segments never adds moving time.
        std::optional<double> previous; // time of the last timed point, none yet
        std::size_t previousAt = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::optional<double> time = points.time(i);
            // Untimed points are skipped. The next interval spans from the last timed point, and
            // its distance is taken along the track over the untimed points in between.
            if (!time)
                continue;
            if (!first)
                first = time;
            last = time;
            if (previous) {
                double dt = *time - *previous;
                double d = points.distanceM(i) - points.distanceM(previousAt);
                // dt > 0 drops repeated or backward stamps. For example, 60 s and 40 m counts, but
                // 60 s and 20 m does not.
                if (dt > 0 && d >= kMovingSpeedMps * dt)
                    moving += dt;
            }
            previous = time;
            previousAt = i;
        }
    }
    // Needs two different times. If the last stamp is earlier than the first, elapsed is clamped
    // to 0 rather than going negative.
    if (first && last && first != last) {
        a.elapsedS = std::max(0.0, *last - *first);
        a.movingS = moving;
    }
}

RouteDetails routeDetails(const Track &track, const IndexRating &rating, const Analysis &a)
{
    RouteDetails d;
    d.estimatedTimeS = estimatedTimeS(rating);
    d.estimatedTimeIsLowerBound = rating.lowerBound;
    d.effortLevel = effortLevel(d.estimatedTimeS);
    d.climbs = findClimbs(rating);
    d.splits = kilometreSplits(track, rating);
    d.bbox = boundingBox(track);
    d.map = mapPath(track, rating);
    // The reverse figures come from the forward rating turned round, and their time and effort use
    // the same functions as the forward ones.
    const IndexRating back = rateTrackReversed(track, rating);
    const double backTime = estimatedTimeS(back);
    d.reverse = {back.index, back.ascentM, back.descentM, backTime, effortLevel(backTime)};
    // A track that never moved at walking speed has no pace: a ratio of 0 would read as
    // "un 100 % más rápido".
    // Nor does one against a lower bound: it would say nothing.
    if (a.movingS && *a.movingS > 0 && d.estimatedTimeS > 0 && !d.estimatedTimeIsLowerBound)
        d.paceVsEstimate = *a.movingS / d.estimatedTimeS;
    // Passes null when the route has no elevation, so places then fall back to waypoint heights
    // alone.
    d.places = routePlaces(track, rating, a.profile ? &*a.profile : nullptr);
    return d;
}

void addElevationOrigin(const Track &track, const IndexRating &rating, Analysis &a)
{
    bool fromTrack = false, fromModel = false;
    // rating.segments is indexed by the track's segment index, so it must hold one entry per track
    // segment in the same order.
    for (std::size_t s = 0; s < track.segments.size(); ++s) {
        if (!rating.segments[s].hasElevation)
            continue;
        const TrackSegment &segment = track.segments[s];
        if (segment.elevationSource == ElevationSource::TerrainModel) {
            fromModel = true;
            // The largest spacing, the coarsest model, is kept across segments.
            a.terrainArcSeconds = std::max(a.terrainArcSeconds, segment.terrainArcSeconds);
        } else {
            fromTrack = true;
        }
    }
    // Neither flag being set means no segment had elevation, which gives None.
    a.elevationOrigin = fromTrack && fromModel ? ElevationOrigin::Mixed
        : fromModel                            ? ElevationOrigin::TerrainModel
        : fromTrack                            ? ElevationOrigin::Track
                                               : ElevationOrigin::None;
}

} // namespace

const char *elevationOriginKey(ElevationOrigin origin)
{
    switch (origin) {
    case ElevationOrigin::None:
        return "none";
    case ElevationOrigin::Track:
        return "track";
    case ElevationOrigin::TerrainModel:
        return "terrain_model";
    case ElevationOrigin::Mixed:
        return "mixed";
    }
    // Reached only for a value outside the enumerators.
    return "none";
}

std::optional<ElevationOrigin> elevationOriginFromKey(std::string_view key)
{
    // The inverse of elevationOriginKey, found by trying each value, so the keys must stay
    // distinct. An unknown key gives nullopt.
    for (ElevationOrigin origin : {ElevationOrigin::None, ElevationOrigin::Track,
                                   ElevationOrigin::TerrainModel, ElevationOrigin::Mixed}) {
        if (key == elevationOriginKey(origin))
            return origin;
    }
    return std::nullopt;
}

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

    // The single rating feeds distance, index, climbing, bands and every detail below, so they all
    // agree.
    IndexRating rating = rateTrack(track);
    a.distanceM = rating.distanceM;
    a.index = rating.index;
    a.indexIsLowerBound = rating.lowerBound;
    a.ascentM = rating.ascentM;
    a.descentM = rating.descentM;
    a.gradeBands = gradeBands(rating);

    double offset = 0;
    // offset grows by every segment's length, including those without elevation, so profile x
    // values are route distances and may jump across such gaps.
    for (const RatedSegment &segment : rating.segments) {
        if (segment.hasElevation && !segment.filtered.elevationM.empty()) {
            if (!a.profile)
                a.profile.emplace();
            const auto &z = segment.filtered.elevationM;
            auto [low, high] = std::minmax_element(z.begin(), z.end());
            // value_or seeds the first segment's own extreme, and later segments widen the range.
            a.minElevationM = std::min(a.minElevationM.value_or(*low), *low);
            a.maxElevationM = std::max(a.maxElevationM.value_or(*high), *high);
            // One point for the segment's start, then one at each bin end. Two segments at 0–250 m
            // and 250–400 m give x values 0, 100, 200, 250, 250, 350.
            a.profile->emplace_back(offset, z.front());
            for (const ElevationBin &bin : segment.bins)
                a.profile->emplace_back(offset + bin.startM + bin.lengthM, bin.endElevationM);
        }
        offset += segment.lengthM;
    }
    // The order matters: routeDetails reads movingS and profile, so times and profile come first.
    // The category needs the details' effort level.
    addTimes(track, a);
    addElevationOrigin(track, rating, a);
    a.details = routeDetails(track, rating, a);
    a.category = categoryFor(a.index, a.distanceM, a.details->effortLevel);
    return a;
}

} // namespace torvel
