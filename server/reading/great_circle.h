// SPDX-License-Identifier: MIT
#pragma once

// Distances over the Earth taken as a sphere of its mean radius: the readers' length limit
// and the difficulty index measure a route alike.

namespace torvel {

constexpr double kEarthRadiusM = 6371008.8;

// Great-circle distance in metres between two positions in degrees.
double haversineM(double lat1, double lon1, double lat2, double lon2);

} // namespace torvel
