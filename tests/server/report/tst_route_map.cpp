// SPDX-License-Identifier: MIT
// The route map, by what it must show: drawn into pixels and looked at where the route's
// start, finish, segments and the gap between them lie, and where the scale bar is.

#include "analysis.h"
#include "grade_band_colours.h"
#include "grade_bands.h"
#include "route_map.h"
#include "route_map_layout.h"
#include "routes.h"
#include "sample_analyses.h"
#include "xml_check.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace torvel {
namespace {

// 5 km due north climbing at 6 %, then a second segment 2 km further east, 3 km north on the
// flat: 8 km in all.
Track twoSegments()
{
    // steadyRoute gives one segment per call: the first climbs 5 000 m at 6 %, and the second is
    // flat over 3 000 m and is moved to sit beside the first one's end.
    Track track = testing::steadyRoute(5000, 0.06);
    Track flat = testing::steadyRoute(3000, 0.0);
    // The first segment's last point decides where the second one is moved to.
    const TrackPoint end = track.segments[0].points.back();
    track.segments.push_back(testing::withEachPoint(flat.segments[0], [&end](TrackPoint &p) {
        // Moves the second segment so it starts at the first one's end latitude, taking 45.0 as
        // the latitude where steadyRoute starts.
        p.latitude += end.latitude - 45.0;
        // 2 000 m east at that latitude: metres divided by the parallel's radius, R·cos(lat), give
        // radians, which × 180/π gives degrees of longitude.
        p.longitude += 2000 / (kEarthRadiusM * std::cos(end.latitude * 3.14159265358979 / 180))
            * 180 / 3.14159265358979;
        // The moved segment is given one elevation throughout, so it stays flat.
        p.elevation = 500.0;
    }));
    return track;
}

// A drawing of the map in memory, read pixel by pixel.
class MapPicture
{
public:
    // The height comes from routeMapHeight for this analysis and width, rounded to whole pixels
    // for the image surface.
    MapPicture(const Analysis &a, int width)
        : m_width(width),
          m_height(int(std::round(routeMapHeight(a, width)))),
          m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height),
                    &cairo_surface_destroy)
    {
        // The cairo context lives only while drawing; the surface outlives it so it can be read
        // afterwards.
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(m_surface.get()),
                                                              &cairo_destroy);
        drawRouteMap(cr.get(), a, m_width, m_height);
        // Checked on the context, so a failed drawing shows up as a test failure and not as a
        // blank picture.
        EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
        // The flush makes all drawing reach the surface memory before at() reads that memory
        // directly.
        cairo_surface_flush(m_surface.get());
    }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // 0xRRGGBB at the pixel that holds (x, y); the map is opaque.
    unsigned at(double x, double y) const
    {
        // Coordinates are floored, so (x, y) picks the pixel whose square contains that point.
        const int px = int(std::floor(x)), py = int(std::floor(y));
        // Outside the picture the result has its top byte set; colours read inside are masked to
        // 24 bits, so an exact comparison with any colour fails there.
        if (px < 0 || py < 0 || px >= m_width || py >= m_height)
            return 0xff000000;
        // Rows are stride bytes apart, and the stride can be more than 4 × width.
        const auto *row = cairo_image_surface_get_data(m_surface.get())
            + static_cast<std::ptrdiff_t>(py) * cairo_image_surface_get_stride(m_surface.get());
        // ARGB32 stores each pixel as a native 32-bit word with alpha in the top byte; cairo
        // premultiplies colour by alpha, so the masked 0xRRGGBB equals the drawn colour only
        // because the map is opaque.
        return reinterpret_cast<const std::uint32_t *>(row)[px] & 0xffffff;
    }

private:
    int m_width, m_height;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> m_surface;
};

// True when red, green and blue each differ by at most the tolerance; anti-aliased edges and joins
// blend colours, so exact equality would be too strict.
bool near(unsigned a, unsigned b, int tolerance = 24)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

std::string hex(unsigned rgb)
{
    // Six hex digits and the terminating NUL fit in 8 chars.
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb);
    return text;
}

// The point at distance m north along the segment's line.
PlanePoint alongNorth(const MapFrame &frame, const std::vector<MapVertex> &line, double fraction)
{
    // Interpolates straight between the line's first and last vertices in latitude and longitude,
    // with fraction 0 at the first and 1 at the last; for a segment that runs due north, every
    // such point lies on the drawn line.
    const MapVertex &a = line.front(), &b = line.back();
    return frame.toBox(a.latitude + (b.latitude - a.latitude) * fraction,
                       a.longitude + (b.longitude - a.longitude) * fraction);
}

// The exact colour expected where nothing is drawn, used by the gap check below.
constexpr unsigned kBackground = 0xf7f9f5;

TEST(RouteMap, ShowsTheStartTheFinishAndEachSegmentApartInItsGradeColours)
{
    const Analysis a = analyseTrack(twoSegments());
    ASSERT_TRUE(a.details);
    const MapPath &path = a.details->map;
    ASSERT_EQ(path.segments.size(), 2u);
    const MapPicture picture(a, 600);
    const MapFrame frame(path, picture.width(), picture.height());
    ASSERT_TRUE(frame.drawable());

    // The start and finish are taken from the ends of the first and last map segments.
    const PlanePoint start
        = frame.toBox(path.segments[0].front().latitude, path.segments[0].front().longitude);
    const PlanePoint finish
        = frame.toBox(path.segments[1].back().latitude, path.segments[1].back().longitude);
    EXPECT_TRUE(near(picture.at(start.x, start.y), 0x1b8a2f)) << hex(picture.at(start.x, start.y));
    EXPECT_TRUE(near(picture.at(finish.x, finish.y), 0xc62828))
        << hex(picture.at(finish.x, finish.y));
    // At least 20 pixels to the east shows that the 2 km offset is drawn as horizontal distance.
    EXPECT_GT(finish.x - start.x, 20) << "east of the start";
    // Image y grows downward, so a finish further north has the smaller y.
    EXPECT_LT(finish.y, start.y) << "north up";

    // Along each segment, over and between its marks and arrows: its band's colour, the
    // climb's in the first, the flat's in the second.
    for (const auto &[segment, band] : {std::pair<std::size_t, int> {0, 2}, {1, 0}}) {
        // 19 samples at 5 % steps; at least 10 must show the band colour, which leaves room for
        // marks and arrows drawn over the line.
        int inBand = 0;
        for (int step = 1; step < 20; ++step) {
            const PlanePoint p = alongNorth(frame, path.segments[segment], step / 20.0);
            inBand += near(picture.at(p.x, p.y), gradeBandColour(band));
        }
        EXPECT_GE(inBand, 10) << segment;
    }

    // Nothing is drawn across the gap between the segments.
    const PlanePoint endOfFirst
        = frame.toBox(path.segments[0].back().latitude, path.segments[0].back().longitude);
    const PlanePoint startOfSecond
        = frame.toBox(path.segments[1].front().latitude, path.segments[1].front().longitude);
    // Points 30, 50 and 70 % of the way between the segments must be exact background, so no line
    // joins them.
    for (double w : {0.3, 0.5, 0.7}) {
        const double x = endOfFirst.x + (startOfSecond.x - endOfFirst.x) * w;
        const double y = endOfFirst.y + (startOfSecond.y - endOfFirst.y) * w;
        EXPECT_EQ(picture.at(x, y), kBackground) << w << ": " << hex(picture.at(x, y));
    }
}

TEST(RouteMap, DrawsAScaleBarAsLongAsItsLabelSays)
{
    const Analysis a = analyseTrack(twoSegments());
    const MapPicture picture(a, 600);
    const MapFrame frame(a.details->map, picture.width(), picture.height());
    // Pixels per metre from the route itself: its first segment runs 5000 m due north.
    const auto &first = a.details->map.segments[0];
    // The first segment runs 5 000 m due north, so its vertical span in pixels divided by 5 000
    // gives the map's scale without using scaleBarFor.
    const double pixelsPerMetre = (frame.toBox(first.front().latitude, first.front().longitude).y
                                   - frame.toBox(first.back().latitude, first.back().longitude).y)
        / 5000;
    // The bar for this scale with a quarter of the width as its limit; the pixel scan below checks
    // that the drawn bar has this length.
    const ScaleBar bar = scaleBarFor(frame.metresPerUnit(), picture.width() / 4.0);
    // stod reads the number before the unit: "2 km" gives 2 000 m and "200 m" gives 200.
    const double labelMetres
        = std::stod(bar.label) * (bar.label.find("km") != std::string::npos ? 1000 : 1);
    EXPECT_EQ(labelMetres, bar.metres);

    // The bar: the longest run of ink in a row of the lower left corner.
    int longest = 0;
    // Scans the bottom 30 rows across the left half and keeps the longest run of pixels within 10
    // of 0x222222.
    for (int y = picture.height() - 30; y < picture.height(); ++y) {
        int run = 0;
        for (int x = 0; x < picture.width() / 2; ++x) {
            run = near(picture.at(x, y), 0x222222, 10) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    // The drawn bar must be the labelled length at the route's own scale, to within one pixel.
    EXPECT_NEAR(longest, labelMetres * pixelsPerMetre, 1.0) << bar.label;
    // Rules out a short dark run passing the check when no bar was found.
    EXPECT_GT(longest, 20);
}

struct MarkCase
{
    double distanceM;
    double stepM;
};

class MarkSteps : public ::testing::TestWithParam<MarkCase>
{
};

TEST_P(MarkSteps, putAtMostTwelveMarksAlongTheRoute)
{
    // The step is the smallest of 1, 2, 5 × 10ⁿ km, starting at 1 km, that leaves at most twelve
    // marks before the finish: 13 000 m at 1 km gives marks at 1 to 12 km, but 13 000.5 m would
    // add a thirteenth, so 2 km; 26 001 m at 2 km would also give thirteen, so 5 km; 0 and 500 m
    // still get 1 km.
    EXPECT_EQ(mapMarkStepM(GetParam().distanceM), GetParam().stepM) << GetParam().distanceM;
}

INSTANTIATE_TEST_SUITE_P(RouteMap, MarkSteps,
                         ::testing::Values(MarkCase {500, 1000}, MarkCase {10000, 1000},
                                           MarkCase {13000, 1000}, MarkCase {13000.5, 2000},
                                           MarkCase {26000, 2000}, MarkCase {26001, 5000},
                                           MarkCase {130000, 10000}, MarkCase {650000, 50000},
                                           // Past the series' 50 km it goes on: 100, 200, 500 km...
                                           MarkCase {650001, 100000},
                                           MarkCase {10'000'000, 1'000'000}, MarkCase {0, 1000}));

struct BarCase
{
    // metresPerUnit × maxUnits is the longest bar allowed, in metres.
    double metresPerUnit;
    double maxUnits;
    double metres;
    const char *label;
};

class ScaleBars : public ::testing::TestWithParam<BarCase>
{
};

TEST_P(ScaleBars, AreTheLongestOneTwoFiveLengthThatFits)
{
    // The bar is the longest 1-2-5 length within that limit: 13.4 × 150 = 2 010 m gives 2 km; 3.3
    // × 150 = 495 m rules out 500 m and gives 200 m; 0.01 × 150 = 1.5 m gives 1 m.
    const ScaleBar bar = scaleBarFor(GetParam().metresPerUnit, GetParam().maxUnits);
    EXPECT_EQ(bar.metres, GetParam().metres);
    EXPECT_EQ(bar.label, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    RouteMap, ScaleBars,
    ::testing::Values(BarCase {10, 150, 1000, "1 km"}, BarCase {13.4, 150, 2000, "2 km"},
                      BarCase {3.3, 150, 200, "200 m"}, BarCase {40, 150, 5000, "5 km"},
                      BarCase {1000, 150, 100000, "100 km"}, BarCase {0.01, 150, 1, "1 m"}));

TEST(RouteMapSvg, IsOneWellFormedElementWithItsIdAndNothingFromOutside)
{
    const Analysis a = analyseTrack(twoSegments());
    const std::string svg = routeMapSvg(a);
    EXPECT_EQ(testing::xmlWellFormedError(svg), "");
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the opening tag and these attributes.
    EXPECT_EQ(svg.rfind("<svg id=\"mapa\" class=\"mapa-dibujo\" role=\"img\" data-marco=\"", 0), 0u)
        << svg.substr(0, 80);
    EXPECT_NE(svg.find("viewBox="), std::string::npos);
    EXPECT_NE(svg.find("<title>Mapa de la ruta"), std::string::npos);
    // Each href must begin with '#', pointing at an id inside the SVG, so the drawing needs
    // nothing from outside.
    for (auto at = svg.find("href=\""); at != std::string::npos; at = svg.find("href=\"", at + 1))
        EXPECT_EQ(svg[at + 6], '#') << svg.substr(at, 40);
}

// Every label beside its mark, over no mark and no other label, inside the drawing: at each
// width the page draws the map at, and the report's.
TEST(RouteMapLayout, PutsNoLabelOverAMarkOrAnotherLabel)
{
    // Marks fall at 1 to 12 km on this 12.4 km loop, and the 12 km mark lies close to the start
    // and finish markers.
    const Analysis loop = testing::mountainRoute(); // 12.4 km: the "12" by the start and finish
    struct Case
    {
        double width;
        DrawingText text;
    };
    // The widths at which the page draws the map, each with the page's text style, and the
    // report's width with its own style.
    for (const Case &c : {Case {296, kPageText}, Case {308, kPageText}, Case {560, kPageText},
                          Case {495, kReportText}}) {
        const double height = std::round(routeMapHeight(loop, c.width));
        const MapFrame frame(loop.details->map, c.width, height);
        // A recording surface with no extents is unbounded and makes no pixels; here it only
        // provides a context for measuring text during layout.
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr),
            cairo_surface_destroy);
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                              cairo_destroy);
        const MapLayout layout = routeMapLayout(cr.get(), loop, frame, c.width, height, c.text);
        EXPECT_EQ(layout.marks.size(), 12u) << c.width;
        EXPECT_EQ(layout.arrows.size(), 12u) << c.width;
        EXPECT_EQ(layout.places.size(), 2u) << c.width;
        // Twelve mark labels plus two place labels, so no label was dropped.
        EXPECT_EQ(layout.labels.size(), 14u) << c.width << ": each mark and place labelled";
        EXPECT_EQ(layout.leftOut, 0u) << c.width;
        // The 12 km label is the one crowded by the start and finish markers, so it is checked
        // separately to be present.
        bool twelve = false;
        for (std::size_t i = 0; i < layout.labels.size(); ++i) {
            const MapBox &box = layout.labels[i].box;
            twelve = twelve || layout.labels[i].text == "12";
            EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= c.width
                        && box.bottom <= height)
                << c.width << " " << layout.labels[i].text;
            // Each label is checked against every marker box, and against each later label, so
            // every pair is tested once.
            for (const MapBox &marker : layout.markers)
                EXPECT_FALSE(box.overlaps(marker)) << c.width << " " << layout.labels[i].text;
            for (std::size_t j = i + 1; j < layout.labels.size(); ++j)
                EXPECT_FALSE(box.overlaps(layout.labels[j].box))
                    << c.width << " " << layout.labels[i].text << " " << layout.labels[j].text;
        }
        EXPECT_TRUE(twelve) << c.width;
    }
}

TEST(RouteMapLayout, LettersThePlacesAsTheirListDoes)
{
    // Letters count in base 26 without a zero digit: 26 single letters, then 676 pairs ending with
    // ZZ at 701, then AAA at 702.
    EXPECT_EQ(placeLetter(0), "A");
    EXPECT_EQ(placeLetter(25), "Z");
    EXPECT_EQ(placeLetter(26), "AA");
    EXPECT_EQ(placeLetter(27), "AB");
    EXPECT_EQ(placeLetter(701), "ZZ");
    EXPECT_EQ(placeLetter(702), "AAA");
}

TEST(RouteMap, HasNothingToDrawForOnePointOrOnePlace)
{
    // One point, and 50 points all at one spot: neither track covers any distance to draw.
    Track one;
    one.segments.push_back(testing::northward(1, 10, [](double) { return 800.0; }));
    Track stay;
    stay.segments.push_back(testing::northward(50, 0, [](double) { return 800.0; }));
    for (const Track &track : {one, stay}) {
        const Analysis a = analyseTrack(track);
        EXPECT_FALSE(MapFrame(a.details->map, 600, 400).drawable());
        // at(0) throws if the list is empty instead of reading past its end.
        EXPECT_LE(a.details->map.segments.at(0).size(), 2u) << "one place keeps one vertex or two";
    }
}

} // namespace
} // namespace torvel
