// SPDX-License-Identifier: MIT
// The distance every length of a route is measured with.

#include "great_circle.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

TEST(GreatCircle, haversineOfOneDegreeOfLatitude)
{
    // R·π/180 along a meridian.
    EXPECT_NEAR(haversineM(45, 7, 46, 7), 6371008.8 * 3.14159265358979323846 / 180, 1e-6);
    EXPECT_DOUBLE_EQ(haversineM(45, 7, 45, 7), 0.0);
}

} // namespace
} // namespace torvel
