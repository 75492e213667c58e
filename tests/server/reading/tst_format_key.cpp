// SPDX-License-Identifier: MIT
// The formats' names as the JSON and the store write them, and back.

#include "format_key.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

TEST(FormatKey, formatKeys)
{
    EXPECT_STREQ(formatKey(TrackFormat::Gpx), "gpx");
    EXPECT_STREQ(formatKey(TrackFormat::Tcx), "tcx");
    EXPECT_STREQ(formatKey(TrackFormat::Crs), "crs");
    EXPECT_STREQ(formatKey(TrackFormat::Plt), "plt");
    EXPECT_STREQ(formatKey(TrackFormat::Trk), "trk");
}

TEST(FormatKey, readsEveryKeyBackAndNoOtherText)
{
    for (TrackFormat format :
         {TrackFormat::Gpx, TrackFormat::Tcx, TrackFormat::Crs, TrackFormat::Plt, TrackFormat::Trk})
        EXPECT_EQ(formatFromKey(formatKey(format)), format) << formatKey(format);
    for (const char *key : {"", "GPX", "gpx ", "kml", "fit"})
        EXPECT_FALSE(formatFromKey(key)) << key;
}

} // namespace
} // namespace torvel
