// SPDX-License-Identifier: MIT
// The profile chart's thinning of long routes, and what it keeps.

#include "pdf_report.h"
#include "profile_chart.h"
#include "sample_analyses.h"
#include "xml_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvel {
namespace {

// Builds bins points 100 m apart, from 100 m to bins × 100 m, whose altitude follows a sine
// between 200 and 800 m; 1000 bins end at 100 km.
ProfilePoints wave(int bins)
{
    ProfilePoints p;
    for (int i = 1; i <= bins; ++i)
        p.emplace_back(i * 100.0, 500 + 300 * std::sin(i / 40.0));
    return p;
}

struct EnvelopeCase
{
    int bins;
    int columns;
};

class Envelopes : public ::testing::TestWithParam<EnvelopeCase>
{
};

TEST_P(Envelopes, KeepTheExtremesTheEndsAndTheOrder)
{
    ProfilePoints profile = wave(GetParam().bins);
    // A lone spike and a lone pit somewhere inside must survive the thinning.
    profile[profile.size() / 3].second = 2000;
    profile[2 * profile.size() / 3].second = -100;
    const double end = profile.back().first;
    const ProfilePoints out = profileEnvelope(profile, end, GetParam().columns);

    // With 30 bins and 100 columns the profile stays whole. With 1000 bins and 100 columns the
    // output may hold at most 204 points: two per column plus four.
    if (profile.size() <= 2 * static_cast<std::size_t>(GetParam().columns)) {
        EXPECT_EQ(out, profile) << "a short profile is drawn whole";
    } else {
        EXPECT_LE(out.size(), 2u * GetParam().columns + 4);
    }
    EXPECT_EQ(out.front(), profile.front());
    EXPECT_EQ(out.back(), profile.back());
    // Pairs compare by distance first, so this checks that the kept points stay in distance order.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    EXPECT_NE(std::find(out.begin(), out.end(), profile[profile.size() / 3]), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), profile[2 * profile.size() / 3]), out.end());
}

// The 5000-bin, one-column case limits the output to six points, which must still include both
// ends, the spike and the pit.
INSTANTIATE_TEST_SUITE_P(Sizes, Envelopes,
                         ::testing::Values(EnvelopeCase {30, 100}, EnvelopeCase {1000, 100},
                                           EnvelopeCase {100000, 580}, EnvelopeCase {5000, 1}));

TEST(ProfileChartSvg, StaysSmallAndWellFormedForAVeryLongRoute)
{
    Analysis a = testing::mountainRoute();
    a.profile = wave(100000); // 10 000 km of 100 m bins
    a.distanceM = 10'000'000;
    const std::string svg = profileChartSvg(a);
    EXPECT_EQ(testing::xmlWellFormedError(svg), "");
    // Both bounds hold only if the thinning reaches the SVG and the PDF alike.
    EXPECT_LT(svg.size(), 250'000u);
    EXPECT_LT(pdfReport(a).size(), 150'000u);
}

struct OddProfile
{
    const char *name;
    double distanceM;
    ProfilePoints profile;
};

class OddProfiles : public ::testing::TestWithParam<OddProfile>
{
};

TEST_P(OddProfiles, StillGiveAChartAndAReport)
{
    // Figures a file can claim; none may hang the tick loops, throw or break the drawing.
    Analysis a = testing::mountainRoute();
    a.distanceM = GetParam().distanceM;
    // Distance and profile are set independently, so a case's distance need not match its last
    // point, as in the negative case.
    a.profile = GetParam().profile;
    const std::string svg = profileChartSvg(a);
    EXPECT_EQ(testing::xmlWellFormedError(svg), "");
    EXPECT_EQ(pdfReport(a).substr(0, 5), "%PDF-");
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Each instance is named by the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Figures, OddProfiles,
    ::testing::Values(OddProfile {"onePoint", 100, {{100, 500}}},
                      OddProfile {"flat", 1000, {{500, 800}, {1000, 800}}},
                      OddProfile {"hugeAltitude", 1000, {{500, 1e18}, {1000, 1e18}}},
                      OddProfile {"hugeDistance", 1e300, {{1e300, 10}}},
                      OddProfile {"notANumber", kNaN, {{100, kNaN}, {200, 5}}},
                      OddProfile {"infinite", kInf, {{kInf, -kInf}}},
                      OddProfile {"negative", -500, {{-500, -420}, {-100, -30}}},
                      OddProfile {"noDistance", 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A 150 km route of 21 climbs, some only a pixel or two wide on a phone: every one numbered
// as the table numbers it, no number over another, all inside the chart.
TEST(ProfileChart, NumbersEveryListedClimb)
{
    Analysis a = testing::mountainRoute();
    a.distanceM = 150000;
    ProfilePoints profile;
    for (int i = 0; i <= 1500; ++i)
        profile.emplace_back(i * 100.0, 800 + 400 * std::sin(i / 35.0) + 60 * std::sin(i / 4.0));
    a.profile = profile;
    a.details->climbs.clear();
    // The first field of climb c is 15000 m per pass plus 1500 m per place within it; c = 4 gives
    // 15000 + 1500 = 16500.
    for (int c = 0; c < 21; ++c) { // clustered in threes, as passes come
        const int pass = c / 3;
        a.details->climbs.push_back(
            {15000.0 * pass + 1500.0 * (c % 3), 400.0 + 900 * (c % 2), 45, 0.05, 0.09});
    }
    // Three chart widths, 230 high: the two narrower ones use the page's text settings and 495 the
    // report's.
    for (const auto &[width, text] :
         {std::pair<double, DrawingText> {296, kPageText}, {386, kPageText}, {495, kReportText}}) {
        const std::vector<ClimbNumber> numbers = profileClimbNumbers(a, width, 230, text);
        // All 21 climbs must get a number at each width, none dropped for lack of room.
        ASSERT_EQ(numbers.size(), 21u) << width;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const ClimbNumber &n = numbers[i];
            EXPECT_EQ(n.text, std::to_string(i + 1));
            EXPECT_TRUE(n.left >= 0 && n.right <= width && n.top >= 0 && n.bottom <= 230)
                << width << " " << n.text;
            for (std::size_t j = i + 1; j < numbers.size(); ++j) {
                const ClimbNumber &m = numbers[j];
                // Two boxes overlap only if their spans overlap on both axes; the strict
                // comparisons let boxes that merely touch pass.
                EXPECT_FALSE(n.left < m.right && m.left < n.right && n.top < m.bottom
                             && m.top < n.bottom)
                    << width << ": " << n.text << " over " << m.text;
            }
        }
    }
}

} // namespace
} // namespace torvel
