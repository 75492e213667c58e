// SPDX-License-Identifier: MIT
#pragma once

// A GIF's first picture decoded here, from the format's own rules (header, colour tables,
// graphic control extension, LZW), so that the service's pictures are checked as a browser
// reads them without an image library.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace torvel::test {

struct Rgba
{
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct GifImage
{
    int width = 0; // the logical screen's
    int height = 0;
    std::vector<Rgba> pixels; // row by row; where the first picture does not draw, alpha 0
    const Rgba &at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + x]; }
};

// The first picture of bytes on its logical screen, or nothing when bytes are not a whole,
// well-formed GIF (signature, blocks, LZW codes, pixel count and trailer all checked).
std::optional<GifImage> decodeGif(std::string_view bytes);

} // namespace torvel::test
