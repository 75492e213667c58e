// SPDX-License-Identifier: MIT
#include "tile_name.h"

#include <cmath>
#include <cstdio>

namespace torvel {
namespace {

// Upper-cases ASCII letters only, whatever the locale, and leaves every other byte as it is.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool equalsUpper(std::string_view text, std::string_view upperText)
{
    // upperText must already be in upper case: only text is folded.
    if (text.size() != upperText.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (upper(text[i]) != upperText[i])
            return false;
    }
    return true;
}

// digits decimal digits at text[at...]; -1 when one is not a digit.
int digitsAt(std::string_view text, std::size_t at, std::size_t digits)
{
    // The caller ensures that text holds at + digits characters. parseTileFileName reads positions
    // 1 to 6 only after checking that the name has at least 7. For example, "N45E007" at 4 with 3
    // digits gives 7.
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

TileKey tileKeyAt(double latitude, double longitude)
{
    // floor rather than truncation, so -0.5 falls in tile -1 ("S01" or "W001") and not in tile 0.
    TileKey key {int(std::floor(latitude)), int(std::floor(longitude))};
    if (key.west >= 180)
        key.west -= 360;
    if (key.south >= 90)
        key.south = 89; // the pole lies on the northern edge of the last row of tiles
    return key;
}

std::string tileName(TileKey key)
{
    char name[32];
    std::snprintf(name, sizeof name, "%c%02d%c%03d", key.south < 0 ? 'S' : 'N', std::abs(key.south),
                  key.west < 0 ? 'W' : 'E', std::abs(key.west));
    return name;
}

std::optional<TileFileName> parseTileFileName(std::string_view name)
{
    constexpr std::size_t kCornerLength = 7; // "N45E007"
    if (name.size() < kCornerLength)
        return std::nullopt;
    // Everything after the seven corner characters, such as ".hgt.zip".
    std::string_view suffix = name.substr(kCornerLength);
    // NASA's own downloads say the product between the corner and the extension.
    for (std::string_view product : {".SRTMGL1", ".SRTMGL3"}) {
        // The product is removed only when something follows it; what is left must then be one of
        // the three extensions.
        if (suffix.size() > product.size()
            && equalsUpper(suffix.substr(0, product.size()), product))
            suffix.remove_prefix(product.size());
    }
    TileFileName file;
    if (equalsUpper(suffix, ".HGT"))
        file.packing = TilePacking::Raw;
    else if (equalsUpper(suffix, ".HGT.ZIP"))
        file.packing = TilePacking::Zip;
    else if (equalsUpper(suffix, ".HGT.GZ"))
        file.packing = TilePacking::Gzip;
    else
        return std::nullopt;
    const char ns = upper(name[0]);
    const char ew = upper(name[3]);
    const int latitude = digitsAt(name, 1, 2);
    const int longitude = digitsAt(name, 4, 3);
    if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') || latitude < 0 || longitude < 0)
        return std::nullopt;
    file.key.south = ns == 'S' ? -latitude : latitude;
    file.key.west = ew == 'W' ? -longitude : longitude;
    // Two and three digits allow up to 99 and 999. N90, S91 and E180 are refused here, while S90
    // and W180 pass.
    if (file.key.south < -90 || file.key.south > 89 || file.key.west < -180 || file.key.west > 179)
        return std::nullopt;
    return file;
}

} // namespace torvel
