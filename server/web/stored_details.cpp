// SPDX-License-Identifier: MIT
#include "stored_details.h"

namespace torvel {

namespace {

// A band as the blob keeps it; anything else a damaged file may hold reads as no band.
int bandOf(double code)
{
    // A band code counts only from 0 up to, but not including, 9, and is cut to its integer part.
    // Negative, larger or NaN values all fail the comparison and give kNoGradeBand, so a damaged
    // blob never yields an out-of-range band.
    return code >= 0 && code < 9 ? static_cast<int>(code) : kNoGradeBand;
}

} // namespace

std::vector<double> packClimbs(const std::vector<Climb> &climbs)
{
    std::vector<double> packed;
    // Each climb takes five doubles in a fixed order, which unpackClimbs reads back by position.
    packed.reserve(climbs.size() * 5);
    for (const Climb &c : climbs)
        packed.insert(packed.end(), {c.startM, c.lengthM, c.gainM, c.meanGrade, c.maxGrade});
    return packed;
}

std::vector<Climb> unpackClimbs(const std::vector<double> &packed)
{
    std::vector<Climb> climbs;
    // Writing i + 5 <= size rather than i < size - 5 avoids unsigned wrap when fewer than five
    // doubles remain. A trailing remainder is dropped: 12 doubles give 2 climbs and ignore the
    // last 2.
    for (std::size_t i = 0; i + 5 <= packed.size(); i += 5)
        climbs.push_back({packed[i], packed[i + 1], packed[i + 2], packed[i + 3], packed[i + 4]});
    return climbs;
}

std::vector<double> packSplits(const std::vector<Split> &splits)
{
    std::vector<double> packed;
    packed.reserve(splits.size() * 6);
    for (const Split &s : splits)
        packed.insert(packed.end(),
                      {s.endM, s.gainM, s.lossM, s.estimatedS, s.elapsedS ? 1.0 : 0.0,
                       s.elapsedS.value_or(0.0)});
    return packed;
}

std::vector<Split> unpackSplits(const std::vector<double> &packed)
{
    std::vector<Split> splits;
    for (std::size_t i = 0; i + 6 <= packed.size(); i += 6) {
        Split s {packed[i], packed[i + 1], packed[i + 2], packed[i + 3], std::nullopt};
        // Only a nonzero flag restores elapsedS. With a zero flag, the sixth double is ignored.
        if (packed[i + 4] != 0.0)
            s.elapsedS = packed[i + 5];
        splits.push_back(s);
    }
    return splits;
}

std::vector<double> packMapSegments(const std::vector<std::vector<MapVertex>> &segments)
{
    std::vector<double> packed;
    for (std::size_t s = 0; s < segments.size(); ++s)
        for (const MapVertex &v : segments[s])
            packed.insert(packed.end(),
                          {double(s), v.latitude, v.longitude, v.routeM, double(v.band)});
    return packed;
}

std::vector<std::vector<MapVertex>> unpackMapSegments(const std::vector<double> &packed)
{
    std::vector<std::vector<MapVertex>> segments;
    double segment = -1;
    for (std::size_t i = 0; i + 5 <= packed.size(); i += 5) {
        // A new segment starts at the first vertex and wherever the index changes. Indices 0,0,2
        // give two segments of 2 and 1 vertices: only the changes matter, not the values. The
        // empty() test also starts a group when a damaged blob holds -1.
        if (segments.empty() || packed[i] != segment) {
            segments.emplace_back();
            segment = packed[i];
        }
        segments.back().push_back(
            {packed[i + 1], packed[i + 2], packed[i + 3], bandOf(packed[i + 4])});
    }
    return segments;
}

} // namespace torvel
