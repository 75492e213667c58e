// SPDX-License-Identifier: MIT
// The formats' names as the JSON and the store write them, and back.

#include "format_key.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

// Each format's key is the short lowercase text that is written out for it. Any other spelling,
// such as "GPX" or "geo_json", would no longer match what formatFromKey expects when reading back.
TEST(FormatKey, formatKeys)
{
    EXPECT_STREQ(formatKey(TrackFormat::Gpx), "gpx");
    EXPECT_STREQ(formatKey(TrackFormat::Tcx), "tcx");
    EXPECT_STREQ(formatKey(TrackFormat::Crs), "crs");
    EXPECT_STREQ(formatKey(TrackFormat::Plt), "plt");
    EXPECT_STREQ(formatKey(TrackFormat::Trk), "trk");
    EXPECT_STREQ(formatKey(TrackFormat::Fit), "fit");
    EXPECT_STREQ(formatKey(TrackFormat::Kml), "kml");
    EXPECT_STREQ(formatKey(TrackFormat::Kmz), "kmz");
    EXPECT_STREQ(formatKey(TrackFormat::GeoJson), "geojson");
}

// Reading back works only on exact keys. "GPX" and "KML" fail because case matters, and "gpx "
// fails because spaces are not trimmed. "json", "gz" and "zip" fail because they are not keys of
// any format, only of containers or close relatives.
TEST(FormatKey, readsEveryKeyBackAndNoOtherText)
{
    for (TrackFormat format :
         {TrackFormat::Gpx, TrackFormat::Tcx, TrackFormat::Crs, TrackFormat::Plt, TrackFormat::Trk,
          TrackFormat::Fit, TrackFormat::Kml, TrackFormat::Kmz, TrackFormat::GeoJson})
        EXPECT_EQ(formatFromKey(formatKey(format)), format) << formatKey(format);
    for (const char *key : {"", "GPX", "gpx ", "KML", "json", "gz", "zip"})
        EXPECT_FALSE(formatFromKey(key)) << key;
}

} // namespace
} // namespace torvel
