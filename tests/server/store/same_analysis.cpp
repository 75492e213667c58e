// SPDX-License-Identifier: MIT
#include "same_analysis.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace torvel::test {
namespace {

// Bit for bit: a NaN matches itself, and -0.0 does not match 0.0.
bool same(double a, double b)
{
    // The bit comparison below needs a double to be exactly the size of a uint64_t.
    static_assert(sizeof(double) == sizeof(std::uint64_t));
    std::uint64_t aBits = 0;
    std::uint64_t bBits = 0;
    // memcpy copies the bits without breaking the aliasing rules that a pointer cast would.
    std::memcpy(&aBits, &a, sizeof aBits);
    std::memcpy(&bBits, &b, sizeof bBits);
    return aBits == bBits;
}

bool same(const std::optional<double> &a, const std::optional<double> &b)
{
    // Two empty optionals match and an empty one never matches a full one; otherwise the values
    // are compared bit for bit.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// Fallback that uses plain ==; double and optional<double> arguments use the overloads above,
// since a non-template wins on an exact match.
template<typename T> bool same(const T &a, const T &b)
{
    return a == b;
}

template<typename T, typename Same>
bool sameList(const std::vector<T> &a, const std::vector<T> &b, Same sameItem)
{
    // Lists of different lengths differ at once; otherwise the first pair of items that differs
    // decides.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameItem(a[i], b[i]))
            return false;
    return true;
}

bool sameBand(const GradeBand &a, const GradeBand &b)
{
    // direction uses ==; the percentages are compared bit for bit.
    return a.direction == b.direction && same(a.fromPct, b.fromPct) && same(a.toPct, b.toPct)
        && same(a.sharePct, b.sharePct);
}

bool sameProfilePoint(const std::pair<double, double> &a, const std::pair<double, double> &b)
{
    return same(a.first, b.first) && same(a.second, b.second);
}

bool sameClimb(const Climb &a, const Climb &b)
{
    return same(a.startM, b.startM) && same(a.lengthM, b.lengthM) && same(a.gainM, b.gainM)
        && same(a.meanGrade, b.meanGrade) && same(a.maxGrade, b.maxGrade);
}

bool sameSplit(const Split &a, const Split &b)
{
    return same(a.startM, b.startM) && same(a.endM, b.endM) && same(a.gainM, b.gainM)
        && same(a.lossM, b.lossM) && same(a.estimatedS, b.estimatedS)
        && same(a.elapsedS, b.elapsedS) && same(a.elapsedAtEndS, b.elapsedAtEndS);
}

bool samePlace(const RoutePlace &a, const RoutePlace &b)
{
    return a.name == b.name && same(a.latitude, b.latitude) && same(a.longitude, b.longitude)
        && same(a.routeM, b.routeM) && same(a.offRouteM, b.offRouteM)
        && same(a.elevationM, b.elevationM);
}

bool sameVertex(const MapVertex &a, const MapVertex &b)
{
    // band is compared with ==; the coordinates and route distance are compared bit for bit.
    return same(a.latitude, b.latitude) && same(a.longitude, b.longitude)
        && same(a.routeM, b.routeM) && a.band == b.band;
}

bool sameSegment(const std::vector<MapVertex> &a, const std::vector<MapVertex> &b)
{
    return sameList(a, b, sameVertex);
}

// Every check in the array is computed when the array is built; the loop then returns the first
// failing name in listed order, prefixed with "details.", or an empty string when all of them
// pass.
std::string firstDetailDifference(const RouteDetails &got, const RouteDetails &want)
{
    const struct
    {
        const char *name;
        bool same;
    } checks[] = {
        {"estimatedTimeS", same(got.estimatedTimeS, want.estimatedTimeS)},
        {"estimatedTimeIsLowerBound",
         got.estimatedTimeIsLowerBound == want.estimatedTimeIsLowerBound},
        {"effortLevel", got.effortLevel == want.effortLevel},
        {"climbs", sameList(got.climbs, want.climbs, sameClimb)},
        {"splits", sameList(got.splits, want.splits, sameSplit)},
        {"bbox",
         same(got.bbox.minLatitude, want.bbox.minLatitude)
             && same(got.bbox.minLongitude, want.bbox.minLongitude)
             && same(got.bbox.maxLatitude, want.bbox.maxLatitude)
             && same(got.bbox.maxLongitude, want.bbox.maxLongitude)},
        {"map.meanLatitude", same(got.map.meanLatitude, want.map.meanLatitude)},
        {"map.segments", sameList(got.map.segments, want.map.segments, sameSegment)},
        {"reverse.index", same(got.reverse.index, want.reverse.index)},
        {"reverse.ascentM", same(got.reverse.ascentM, want.reverse.ascentM)},
        {"reverse.descentM", same(got.reverse.descentM, want.reverse.descentM)},
        {"reverse.estimatedTimeS", same(got.reverse.estimatedTimeS, want.reverse.estimatedTimeS)},
        {"reverse.effortLevel", got.reverse.effortLevel == want.reverse.effortLevel},
        {"paceVsEstimate", same(got.paceVsEstimate, want.paceVsEstimate)},
        {"places", sameList(got.places, want.places, samePlace)},
    };
    for (const auto &check : checks)
        if (!check.same)
            return std::string("details.") + check.name;
    return {};
}

} // namespace

// Returns the name of the first field in which got differs from want, in the listed order, or an
// empty string when they all match.
std::string firstDifference(const Analysis &got, const Analysis &want)
{
    // Both profiles absent counts as a match; both present are compared point by point.
    const bool sameProfile = got.profile.has_value() == want.profile.has_value()
        && (!got.profile || sameList(*got.profile, *want.profile, sameProfilePoint));
    const struct
    {
        const char *name;
        bool same;
    } checks[] = {
        {"name", got.name == want.name},
        {"format", got.format == want.format},
        {"points", got.points == want.points},
        {"segments", got.segments == want.segments},
        {"distanceM", same(got.distanceM, want.distanceM)},
        {"ascentM", same(got.ascentM, want.ascentM)},
        {"descentM", same(got.descentM, want.descentM)},
        {"minElevationM", same(got.minElevationM, want.minElevationM)},
        {"maxElevationM", same(got.maxElevationM, want.maxElevationM)},
        {"index", same(got.index, want.index)},
        {"indexIsLowerBound", got.indexIsLowerBound == want.indexIsLowerBound},
        {"category", got.category == want.category},
        {"elapsedS", same(got.elapsedS, want.elapsedS)},
        {"movingS", same(got.movingS, want.movingS)},
        {"gradeBands", sameList(got.gradeBands, want.gradeBands, sameBand)},
        {"profile", sameProfile},
        {"details", got.details.has_value() == want.details.has_value()},
        {"elevationOrigin", got.elevationOrigin == want.elevationOrigin},
        {"terrainArcSeconds", got.terrainArcSeconds == want.terrainArcSeconds},
    };
    for (const auto &check : checks)
        if (!check.same)
            return check.name;
    // Reached only after every check has passed, the details-presence check included, so when got
    // has details want has them too and both can be dereferenced.
    return got.details ? firstDetailDifference(*got.details, *want.details) : std::string();
}

} // namespace torvel::test
