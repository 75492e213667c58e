// SPDX-License-Identifier: MIT
#include "tiles_option.h"

#include "valid_utf8.h"

#include <string_view>

namespace torvel {

std::string tilesTemplateError(const std::string &urlTemplate)
{
    // The length is checked first, so an overlong value is never scanned.
    if (urlTemplate.size() > kMaxTilesTemplateBytes)
        return "is longer than " + std::to_string(kMaxTilesTemplateBytes) + " bytes";
    const std::string_view url(urlTemplate);
    // rfind with position 0 tests only whether the text starts with the prefix.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return "must begin with http:// or https://";
    for (const char c : url)
        if (c <= ' ' || c >= 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\'
            || c == '`')
            return "may hold no blank, quote, angle bracket or backslash";
    for (const char *part : {"{z}", "{x}", "{y}"})
        if (url.find(part) == std::string_view::npos)
            return std::string("must hold ") + part;
    return {};
}

std::string tilesAttributionError(const std::string &attribution)
{
    if (attribution.size() > kMaxTilesAttributionBytes)
        return "is longer than " + std::to_string(kMaxTilesAttributionBytes) + " bytes";
    // The text counts as UTF-8 only when validUtf8 hands it back unchanged.
    if (validUtf8(attribution) != attribution)
        return "is not UTF-8";
    for (const char c : attribution)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "may hold no control character";
    return {};
}

std::string setTilesOption(const std::string &name, const std::string &value, MapTiles &tiles)
{
    // Any name other than "--tiles" is taken as the attribution.
    const bool url = name == "--tiles";
    const std::string why = url ? tilesTemplateError(value) : tilesAttributionError(value);
    if (!why.empty())
        return name + " " + why;
    (url ? tiles.urlTemplate : tiles.attribution) = value;
    return {};
}

std::string tilesOptionsError(const MapTiles &tiles)
{
    // A template without an attribution passes; only the reverse is refused.
    if (!tiles.attribution.empty() && tiles.urlTemplate.empty())
        return "--tiles-attribution needs --tiles";
    return {};
}

} // namespace torvel
