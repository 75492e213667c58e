// SPDX-License-Identifier: MIT
// The pieces the readers share: time stamps, UTM, numbers and Windows-1252 text.

#include "sniff.h"
#include "text_fields.h"
#include "time_parse.h"
#include "utm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

using namespace torvel;

namespace {

// One row per text: the seconds since the Unix epoch in UTC that it should give, or nullopt where
// parseIsoTime must refuse it.
struct IsoCase
{
    const char *text;
    std::optional<double> seconds;
};

class IsoTimes : public testing::TestWithParam<IsoCase>
{
};

TEST_P(IsoTimes, parse)
{
    auto t = parseIsoTime(GetParam().text);
    // Presence is asserted first, so the dereference below never touches an empty optional.
    ASSERT_EQ(t.has_value(), GetParam().seconds.has_value()) << GetParam().text;
    if (t) {
        EXPECT_NEAR(*t, *GetParam().seconds, 1e-6) << GetParam().text;
    }
}

constexpr double kT0730 = 1781422200; // 2026-06-14T07:30:00Z

// Each offset form lands on the same instant. 09:30 at +02:00 less two hours is 07:30Z, and 04:00
// at -0330, written without a colon, plus three and a half hours, is also 07:30Z. A stamp without
// a zone counts as UTC, and surrounding blanks are allowed.
INSTANTIATE_TEST_SUITE_P(Parts, IsoTimes,
                         testing::Values(IsoCase {"2026-06-14T07:30:00Z", kT0730},
                                         IsoCase {"  2026-06-14T07:30:00Z\n", kT0730},
                                         IsoCase {"2026-06-14T07:30:00.25Z", kT0730 + 0.25},
                                         IsoCase {"2026-06-14T09:30:00+02:00", kT0730},
                                         IsoCase {"2026-06-14T04:00:00-0330", kT0730},
                                         IsoCase {"2026-06-14T07:30:00", kT0730},
                                         IsoCase {"1970-01-01T00:00:00Z", 0.0},
                                         IsoCase {"2000-02-29T12:00:00Z", 951825600.0},
                                         IsoCase {"2026-13-14T07:30:00Z", std::nullopt},
                                         IsoCase {"2026-06-14", std::nullopt},
                                         IsoCase {"2026-06-14T07:30:00Q", std::nullopt},
                                         IsoCase {"ayer", std::nullopt},
                                         IsoCase {"", std::nullopt}));

// Two-digit years '99' and '26' fall on either side of the century turn, and the month is read in
// either case. A result of exactly 0 is refused while one second later gives 1.0, and the time
// must be full hh:mm:ss.
TEST(Parts, compeGpsTimes)
{
    EXPECT_EQ(parseCompeTime("14-JUN-26", "07:30:00"), kT0730);
    EXPECT_EQ(parseCompeTime("14-jun-26", "07:30:00"), kT0730);
    EXPECT_EQ(parseCompeTime("01-JAN-99", "00:00:00"), 915148800.0);
    EXPECT_FALSE(parseCompeTime("01-JAN-70", "00:00:00"));
    EXPECT_FALSE(parseCompeTime("27-MAR-62", "00:00:00"));
    EXPECT_EQ(parseCompeTime("01-JAN-70", "00:00:01"), 1.0);
    EXPECT_FALSE(parseCompeTime("14-XYZ-26", "07:30:00"));
    EXPECT_FALSE(parseCompeTime("14-JUN-26", "7:30"));
}

// OLE days: 25569 is the Unix epoch, and 46187.3125 is 20618 days later plus 0.3125 of a day, or
// 7.5 hours. That gives 20618 × 86400 + 27000 = 1781422200 s. Zero and negative days give no time.
TEST(Parts, oziExplorerDays)
{
    EXPECT_EQ(fromOleDays(25569.0), 0.0);
    EXPECT_NEAR(*fromOleDays(46187.3125), kT0730, 1e-3);
    EXPECT_FALSE(fromOleDays(0));
    EXPECT_FALSE(fromOleDays(-1));
}

// One UTM position and the latitude and longitude in degrees it must convert to; northern picks
// the hemisphere the northing is measured in.
struct UtmCase
{
    int zone;
    bool northern;
    double easting;
    double northing;
    double latitude;
    double longitude;
};

class Utm : public testing::TestWithParam<UtmCase>
{
};

TEST_P(Utm, toLatitudeLongitude)
{
    const UtmCase &c = GetParam();
    GeoPosition p = utmToGeo(c.zone, c.northern, c.easting, c.northing);
    EXPECT_NEAR(p.latitude, c.latitude, 1e-7);
    EXPECT_NEAR(p.longitude, c.longitude, 1e-7);
}

// The equator on a central meridian, k0 times the WGS 84 meridian arc to 45°, and points
// projected forward with the same series.
INSTANTIATE_TEST_SUITE_P(Parts, Utm,
                         testing::Values(UtmCase {31, true, 500000, 0, 0, 3},
                                         UtmCase {32, true, 500000, 4982950.400, 45, 9},
                                         UtmCase {31, true, 299008.829, 4719306.668, 42.6, 0.55},
                                         UtmCase {19, false, 383889.653, 6292581.647, -33.5,
                                                  -70.25}));

// parseNumber must read '.' as the decimal point even while LC_NUMERIC uses a comma, so "42,5" is
// refused rather than read as 42.5.
TEST(Parts, numbersIgnoreTheLocale)
{
    const char *old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(parseNumber("42.5"), 42.5);
    EXPECT_EQ(parseNumber(" -7.25 "), -7.25);
    EXPECT_EQ(parseNumber("+3"), 3.0);
    EXPECT_EQ(parseNumber("1e3"), 1000.0);
    EXPECT_FALSE(parseNumber("42,5"));
    // Unlike parseCoordinate below, parseNumber refuses not-a-number and infinity spellings, and
    // overflow as well.
    EXPECT_FALSE(parseNumber("nan"));
    EXPECT_FALSE(parseNumber("inf"));
    EXPECT_FALSE(parseNumber(""));
    EXPECT_FALSE(parseNumber("12abc"));
    // setlocale returns null when the locale is not installed; the reset then is skipped and the
    // checks above ran under the current locale.
    if (old)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(Parts, coordinatesKeepNanAndOverflowAsInvalid)
{
    // parseCoordinate returns NaN and infinities, an overflowing exponent included, as values,
    // while text that is no number at all gives nullopt.
    EXPECT_TRUE(std::isnan(*parseCoordinate("nan")));
    EXPECT_TRUE(std::isinf(*parseCoordinate("1e999")));
    EXPECT_TRUE(std::isinf(*parseCoordinate("-1e999")));
    EXPECT_EQ(parseCoordinate(" 42.5 "), 42.5);
    EXPECT_FALSE(parseCoordinate("42.5N"));
    EXPECT_FALSE(parseCoordinate(""));
    EXPECT_FALSE(parseNumber("1e999"));
}

// The fast path for plain decimals must give exactly what from_chars gives.
TEST(Parts, plainDecimalsAreCorrectlyRounded)
{
    // A fixed seed and a 64-bit linear congruential step, wrapping modulo 2^64, give the same
    // 200000 cases on every run, so a failure repeats.
    std::uint64_t state = 12345;
    auto next
        = [&state] { return state = state * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t r = next();
        // Up to 15 decimals and a mantissa below 10^15, so never more than 15 significant digits.
        int decimals = int((r >> 8) % 16);
        std::uint64_t mantissa = (r >> 20) % 1000000000000000ULL;
        std::string text = std::to_string(mantissa);
        if (decimals > 0) {
            // Zeros are padded in so one digit stands before the point. Mantissa 42 with 3
            // decimals gets 3 + 1 - 2 = 2 zeros, making "0042", and the point 3 from the end gives
            // "0.042".
            text.insert(
                0, std::string(std::size_t(std::max(0, decimals + 1 - int(text.size()))), '0'));
            text.insert(text.size() - std::size_t(decimals), ".");
        }
        if (r & 1)
            text.insert(0, "-");
        double expected = 0;
        // from_chars is correctly rounded and locale-free, so it is the reference the result must
        // match to the bit.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        auto parsed = parseNumber(text);
        ASSERT_TRUE(parsed) << text;
        ASSERT_EQ(*parsed, expected) << text;
        ASSERT_EQ(parseNumber(text.c_str()), parsed) << text; // as an attribute's value
    }
    // More than 15 digits: plain while at most 15 of them are significant, else from_chars'.
    for (const char *text : {"1200.5", "-0.5500000", "42.600000", ".5", "5.", "0000.1", "1e3",
                             "0000000000000000012.5", "1234567890123456", "0.1234567890123456"}) {
        double expected = 0;
        std::string_view v(text);
        std::from_chars(v.data(), v.data() + v.size(), expected);
        // Both the char pointer and the string_view overloads are checked, including ".5" and
        // "5.", which lack a digit on one side.
        EXPECT_EQ(parseNumber(text), expected) << text;
        EXPECT_EQ(parseNumber(v), expected) << text;
    }
}

TEST(Parts, windows1252)
{
    // The literal is split after \xf1 because a hex escape swallows every hex digit that follows.
    // 0xF1, 0x80 and 0xBA become ñ, € and º, and 0x81, unassigned in Windows-1252, becomes U+FFFD.
    EXPECT_EQ(windows1252ToUtf8("Pe\xf1"
                                "a \x80 \xba\x81"),
              "Peña € º\xEF\xBF\xBD");
    // Valid UTF-8 passes unchanged, and only other text is read as Windows-1252, so both spellings
    // come out equal.
    EXPECT_EQ(utf8OrWindows1252("Ib\xc3\xb3n"), "Ibón");
    EXPECT_EQ(utf8OrWindows1252("Ib\xf3n"), "Ibón");
    // A lead byte without its continuation and an overlong form are invalid; a complete four-byte
    // sequence is valid.
    EXPECT_FALSE(isValidUtf8("\xc3"));
    EXPECT_FALSE(isValidUtf8("\xc0\xaf")); // overlong
    EXPECT_TRUE(isValidUtf8("\xf0\x9f\x98\x80"));
}

struct SniffCase
{
    std::string_view head; // binary heads hold NUL bytes
    SniffedFormat format;
};

class Sniffing : public testing::TestWithParam<SniffCase>
{
};

TEST_P(Sniffing, byContent)
{
    EXPECT_EQ(sniffFormat(GetParam().head), GetParam().format) << GetParam().head;
}

// A byte order mark, XML declaration and comment are skipped before the root, and a namespace
// prefix on the root still counts. An unknown root is OtherXml, and a declaration with no root yet
// is only Xml. JSON needs an object after the mark and blanks, so an array is Unknown. Zip and
// gzip go by their magic bytes, PLT by its header line, and TRK by a line starting G or U and two
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Parts, Sniffing,
    testing::Values(
        SniffCase {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- hola -->\n<gpx version=\"1.1\">",
                   SniffedFormat::Gpx},
        SniffCase {"<gpx:gpx xmlns:gpx=\"http://www.topografix.com/GPX/1/1\">", SniffedFormat::Gpx},
        SniffCase {"<?xml version=\"1.0\"?><TrainingCenterDatabase xmlns=\"x\">",
                   SniffedFormat::Garmin},
        SniffCase {"<kml>", SniffedFormat::Kml},
        SniffCase {"<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\">", SniffedFormat::Kml},
        SniffCase {"<svg>", SniffedFormat::OtherXml},
        SniffCase {std::string_view("\x0E\x20\x8B\x08\x00\x00\x00\x00.FIT\x00\x00", 14),
                   SniffedFormat::Fit},
        SniffCase {std::string_view("\x0C\x10\x00\x00\x00\x00\x00\x00.FIT", 12),
                   SniffedFormat::Fit},
        // A header of another size, or too short to hold ".FIT", is no FIT file.
        SniffCase {std::string_view("\x0D\x10\x00\x00\x00\x00\x00\x00.FIT\x00", 13),
                   SniffedFormat::Unknown},
        SniffCase {std::string_view("\x0E\x10\x00\x00\x00\x00\x00\x00.FI", 11),
                   SniffedFormat::Unknown},
        SniffCase {std::string_view("PK\x03\x04\x14\x00", 6), SniffedFormat::Zip},
        SniffCase {std::string_view("\x1F\x8B\x08\x00", 4), SniffedFormat::Gzip},
        SniffCase {"\xEF\xBB\xBF \r\n{\"type\": \"Feature\"", SniffedFormat::Json},
        SniffCase {"[1, 2]", SniffedFormat::Unknown},
        SniffCase {"<?xml version=", SniffedFormat::Xml},
        SniffCase {"OziExplorer Track Point File Version 2.1\r\n", SniffedFormat::Plt},
        SniffCase {"G  WGS 84\r\n", SniffedFormat::Trk}, SniffCase {"U  1\n", SniffedFormat::Trk},
        SniffCase {"Garbage\n", SniffedFormat::Unknown}, SniffCase {"", SniffedFormat::Unknown}));

} // namespace
