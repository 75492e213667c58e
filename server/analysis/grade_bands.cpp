// SPDX-License-Identifier: MIT
#include "grade_bands.h"

#include <cmath>

namespace torvel {

namespace {

// Lower edges of the climbing and descending bands, in tenths of a percent; flat lies below
// the first.
constexpr int kEdgeTenths[] = {20, 50, 100, 200};

} // namespace

int gradeBandIndex(double lengthM, double dh)
{
    if (!(lengthM > 0))
        return 0;
    // The grade is rounded to tenths of a percent before it meets the edges, so 1.96 % becomes 20
    // tenths and counts as climbing 2-5 %.
    const long tenths = std::lround(std::abs(dh) / lengthM * 1000.0);
    if (tenths < kEdgeTenths[0])
        return 0;
    // Walks down from the steepest band to the first edge not above tenths: 100 m rising 7 m gives
    // 70 tenths, which stops at band 1 (50), so the index is 1 + 1 = 2.
    int band = 3;
    while (band > 0 && tenths < kEdgeTenths[band])
        --band;
    return (dh > 0 ? 1 : 5) + band;
}

int gradeBandIndex(const GradeBand &band)
{
    if (band.direction == GradeBand::Direction::Flat)
        return 0;
    // Rounding fromPct to tenths lets a list edge such as 5.0 match kEdgeTenths exactly despite
    // floating-point error.
    const auto tenths = std::lround(band.fromPct * 10);
    int edge = 0;
    while (edge < 3 && kEdgeTenths[edge + 1] <= tenths)
        ++edge;
    return (band.direction == GradeBand::Direction::Up ? 1 : 5) + edge;
}

std::vector<GradeBand> gradeBands(const IndexRating &rating)
{
    double lengths[kGradeBandCount] = {};
    double total = 0;
    for (const RatedSegment &segment : rating.segments) {
        for (const ElevationBin &bin : segment.bins) {
            // Zero-length bins are skipped, so bins that all lack length give an empty list.
            if (!(bin.lengthM > 0))
                continue;
            lengths[gradeBandIndex(bin.lengthM, bin.endElevationM - bin.startElevationM)]
                += bin.lengthM;
            total += bin.lengthM;
        }
    }
    std::vector<GradeBand> bands;
    if (!(total > 0))
        return bands;
    auto share = [total](double length) { return 100.0 * length / total; };
    bands.push_back({GradeBand::Direction::Flat, 0.0, 2.0, share(lengths[0])});
    for (auto direction : {GradeBand::Direction::Up, GradeBand::Direction::Down}) {
        for (int b = 0; b < 4; ++b) {
            GradeBand band;
            band.direction = direction;
            band.fromPct = kEdgeTenths[b] / 10.0;
            if (b < 3)
                band.toPct = kEdgeTenths[b + 1] / 10.0;
            // The same offsets as gradeBandIndex, so the nine shares pushed in this order sum to
            // 100.
            band.sharePct = share(lengths[(direction == GradeBand::Direction::Up ? 1 : 5) + b]);
            bands.push_back(band);
        }
    }
    return bands;
}

} // namespace torvel
