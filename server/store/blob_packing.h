// SPDX-License-Identifier: MIT
#pragma once

// The analysis's lists as the analyses store keeps them: each a flat array of doubles (one
// blob), so that every figure reads back bit for bit. Each unpack takes what its pack gave and
// ignores a cut-off tail.

#include "analysis.h"
#include "store_row.h"

#include <utility>
#include <vector>

namespace torvel {

// Five doubles a grade band: direction, from, has-top, top, share.
std::vector<double> packBands(const std::vector<GradeBand> &bands);
std::vector<GradeBand> unpackBands(const std::vector<double> &packed);

// Two doubles a profile point: distance, elevation.
std::vector<double> packProfile(const std::vector<std::pair<double, double>> &profile);
std::vector<std::pair<double, double>> unpackProfile(const std::vector<double> &packed);

// Five doubles a climb: start, length, gain, mean grade, maximum grade.
std::vector<double> packClimbs(const std::vector<Climb> &climbs);
std::vector<Climb> unpackClimbs(const std::vector<double> &packed);

// Ten doubles a split: start, end, has-elevation, gain, loss, estimated time, has-elapsed,
// elapsed time, has-running-total, running total.
std::vector<double> packSplits(const std::vector<Split> &splits);
std::vector<Split> unpackSplits(const std::vector<double> &packed);

// The splits as layout 4 kept them, six doubles a split: end, gain, loss, estimated time,
// has-elapsed, elapsed time, that time the running total from the track's first time stamp.
// Each split starts where the one before ended; its own elapsed time is the difference of
// the running totals, where both splits have one (as a new analysis would say it, but for a
// pause between two segments right at a split's start, which this one counts in).
std::vector<Split> unpackLayout4Splits(const std::vector<double> &packed);

// Six doubles a place: route distance, latitude, longitude, distance off the route,
// has-elevation, elevation. Their names apart, one a line: a name holds no line break.
std::vector<double> packPlaces(const std::vector<RoutePlace> &places);
std::string placeNames(const std::vector<RoutePlace> &places);
std::vector<RoutePlace> unpackPlaces(const std::vector<double> &packed, const std::string &names);

// The map's vertices as layouts 4 to 7 kept them, five doubles a vertex: segment number,
// latitude, longitude, route distance, grade band.
std::vector<std::vector<MapVertex>> unpackMapSegments(const std::vector<double> &packed);

// The map's vertices in about a quarter of that, every figure still bit for bit. The blob
// starts with a zero byte and the decimals d (0 to 9) that the track's positions were written
// with; then for each segment its count of vertices (LEB128), and for each vertex two bytes of
// two nibbles each, followed by the bytes their nibbles say, lowest first: latitude and
// longitude in the first byte, the route distance in the second, whose low nibble is the
// grade band plus one. A position with at most d decimals, whose digits over 10^d read back
// as it bit for bit, is kept as the change of those digits from the last position so kept
// (zigzag: 0, -1, 1, -2, ...), in the nibble's value less 9 bytes (nibbles 9 to 15). Any
// other figure is XORed with the same one of the vertex before (the first with 0) and the
// high bytes of the result that are zero are left out: the nibble (0 to 8) says how many. A
// segment without vertices is left out.
//
// Layout 8 kept the same without the first two bytes and the digits (its first byte, a
// count, is never zero); unpackMapVertices reads both.
Blob packMapVertices(const std::vector<std::vector<MapVertex>> &segments);
std::vector<std::vector<MapVertex>> unpackMapVertices(const Blob &packed);

} // namespace torvel
