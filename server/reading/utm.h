// SPDX-License-Identifier: MIT
#pragma once

// UTM grid positions (WGS 84) back to latitude and longitude, for CompeGPS files in UTM.

namespace torvel {

struct GeoPosition
{
    double latitude = 0; // degrees
    double longitude = 0; // degrees
};

// zone 1..60; northern is true for latitude bands N..X. Uses the transverse Mercator
// series (Snyder, USGS Professional Paper 1395), good to well under a metre in the zone.
GeoPosition utmToGeo(int zone, bool northern, double easting, double northing);

} // namespace torvel
