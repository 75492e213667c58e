// SPDX-License-Identifier: MIT
#pragma once

// Distances over the Earth taken as a sphere of its mean radius: the readers' length limit
// and the difficulty index measure a route alike.

namespace torvel {

constexpr double kEarthRadiusM = 6371008.8;

// Great-circle distance in metres between two positions in degrees.
double haversineM(double lat1, double lon1, double lat2, double lon2);

// A position with its latitude in radians and that latitude's cosine, which every leg from
// or to it needs: along a chain of legs each point's are worked out once, not twice.
struct GreatCirclePoint
{
    double latitude = 0; // degrees
    double longitude = 0; // degrees
    double phi = 0; // the latitude in radians
    double cosPhi = 1;
};

GreatCirclePoint greatCirclePoint(double latitude, double longitude);

// The same distance as haversineM of the two positions, to the last bit.
double haversineM(const GreatCirclePoint &from, const GreatCirclePoint &to);

} // namespace torvel
