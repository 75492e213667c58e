// SPDX-License-Identifier: MIT
// The style sheet and pictures compiled into the service.

#include "assets.h"
#include "gif_image.h"

#include <gtest/gtest.h>

#include <string>

namespace torvel {
namespace {

// One served file and what it must be: the exact content type, and for a GIF the width, which is
// also checked as the height.
struct AssetCase
{
    const char *path;
    const char *contentType;
    int width; // GIF width and height; 0 for the style sheet
};

class Assets : public ::testing::TestWithParam<AssetCase>
{
};

// Reads two bytes, low byte first: for example 0x10 0x00 gives 16. The caller must make sure at +
// 1 is inside bytes.
unsigned littleEndian16(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

TEST_P(Assets, AreFoundWithTheirContentTypeAndFormat)
{
    const AssetCase &c = GetParam();
    const auto asset = findAsset(c.path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->contentType, c.contentType);
    if (c.width == 0) {
        EXPECT_NE(asset->bytes.find(".pagina"), std::string_view::npos);
        EXPECT_NE(asset->bytes.find("@media print"), std::string_view::npos);
        EXPECT_EQ(asset->bytes.find("url("), std::string_view::npos) << "nothing from elsewhere";
        return;
    }
    // A GIF's 6-byte signature and 7-byte screen descriptor make 13 bytes. Width is at offset 6
    // and height at offset 8, so this guard keeps littleEndian16 in range.
    ASSERT_GT(asset->bytes.size(), 13u);
    EXPECT_EQ(asset->bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(littleEndian16(asset->bytes, 6), static_cast<unsigned>(c.width));
    EXPECT_EQ(littleEndian16(asset->bytes, 8), static_cast<unsigned>(c.width));
    EXPECT_EQ(asset->bytes.back(), ';') << "the GIF trailer";
    EXPECT_LT(asset->bytes.size(), 1024u) << "small pictures";
}

// A single style sheet and four pictures; the style sheet sits at the root and the GIFs under
// /jom_e/.
INSTANTIATE_TEST_SUITE_P(Served, Assets,
                         ::testing::Values(AssetCase {"/iestilos.css", "text/css; charset=utf-8",
                                                      0},
                                           AssetCase {"/jom_e/pixel.gif", "image/gif", 1},
                                           AssetCase {"/jom_e/ico_oo.gif", "image/gif", 16},
                                           AssetCase {"/jom_e/ico_ko.gif", "image/gif", 16},
                                           AssetCase {"/jom_e/icono-pdf.gif", "image/gif", 16}));

// The scripts: the page's own, and Leaflet as Debian ships it; neither reaches elsewhere.
TEST(Assets, HoldTheResultPagesScriptAndLeaflet)
{
    struct ScriptCase
    {
        const char *path;
        const char *contentType;
        const char *holds;
    };
    // Each script is recognised by one string it must hold, since its size and exact bytes are not
    // fixed.
    for (const ScriptCase &c :
         {ScriptCase {"/resultado.js", "text/javascript; charset=utf-8", "datos-ruta"},
          ScriptCase {"/leaflet/leaflet.js", "text/javascript; charset=utf-8", ".L={}"},
          ScriptCase {"/leaflet/leaflet.css", "text/css; charset=utf-8", ".leaflet-container"}}) {
        const auto asset = findAsset(c.path);
        ASSERT_TRUE(asset) << c.path;
        EXPECT_EQ(asset->contentType, c.contentType) << c.path;
        EXPECT_NE(asset->bytes.find(c.holds), std::string_view::npos) << c.path;
    }
    // Its one address is the SVG namespace, which names no resource.
    const std::string_view own = findAsset("/resultado.js")->bytes;
    // Searching again from at + 1 visits every occurrence, and each one must be the start of the
    // 26-character SVG namespace.
    for (auto at = own.find("http"); at != std::string_view::npos; at = own.find("http", at + 1))
        EXPECT_EQ(own.substr(at, 26), "http://www.w3.org/2000/svg");
    EXPECT_EQ(own.find("import"), std::string_view::npos);
}

using test::Rgba;

struct PictureCase
{
    const char *path;
    // A plain function pointer, so each case below passes a lambda with no captures.
    bool (*isMainColour)(const Rgba &); // the colour the picture is drawn in
};

class Pictures : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(Pictures, DecodeAsTransparentPicturesInTheirColour)
{
    // Decoded by the format's rules, not by the script that drew them: the bytes must be a
    // GIF any browser shows.
    const auto asset = findAsset(GetParam().path);
    ASSERT_TRUE(asset);
    const auto image = test::decodeGif(asset->bytes);
    ASSERT_TRUE(image);
    // Dropping the last byte, the GIF trailer, must make decoding fail.
    EXPECT_FALSE(test::decodeGif(asset->bytes.substr(0, asset->bytes.size() - 1)))
        << "the decoder checks the whole file";
    EXPECT_EQ(image->at(0, 0).alpha, 0) << "the corner lets the page show through";
    int coloured = 0;
    // Counts the fully opaque pixels in the picture's main colour. Fewer than 20 such pixels on a
    // 16-pixel icon means it is not drawn in that colour.
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            coloured += image->at(x, y).alpha == 255 && GetParam().isMainColour(image->at(x, y));
    if (image->width == 1) {
        // The single pixel of pixel.gif is its corner, already checked to be transparent, so no
        // pixel counts even with a test that accepts any colour.
        EXPECT_EQ(coloured, 0);
    } else {
        EXPECT_GE(coloured, 20);
    }
}

// The green icon needs green above red by more than 60; both red icons need red above green by
// more than 100.
INSTANTIATE_TEST_SUITE_P(
    Gifs, Pictures,
    ::testing::Values(
        PictureCase {"/jom_e/pixel.gif", [](const Rgba &) { return true; }},
        PictureCase {"/jom_e/ico_oo.gif", [](const Rgba &c) { return c.green > c.red + 60; }},
        PictureCase {"/jom_e/ico_ko.gif", [](const Rgba &c) { return c.red > c.green + 100; }},
        PictureCase {"/jom_e/icono-pdf.gif", [](const Rgba &c) { return c.red > c.green + 100; }}));

class UnknownAssets : public ::testing::TestWithParam<const char *>
{
};

TEST_P(UnknownAssets, AreNotFound)
{
    EXPECT_FALSE(findAsset(GetParam()));
}

// Lookups match the exact path only. A different case, a query string, a "..", a missing leading
// slash or the wrong folder all miss, as do the build's own files.
INSTANTIATE_TEST_SUITE_P(Paths, UnknownAssets,
                         ::testing::Values("", "/", "/jom_e/", "/pixel.gif", "/jom_e/iestilos.css",
                                           "/IESTILOS.CSS", "/iestilos.css?v=1",
                                           "/jom_e/../iestilos.css", "iestilos.css", "/embed.cmake",
                                           "/jom_e/make_gifs.py"));

} // namespace
} // namespace torvel
