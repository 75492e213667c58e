// SPDX-License-Identifier: MIT
#include "datum.h"

#include <string>

namespace torvel {

bool isWgs84(std::string_view datum)
{
    // Spaces, tabs, hyphens, underscores and carriage returns are dropped and ASCII lowercase is
    // upper-cased, so "wgs_84\r" becomes "WGS84" and matches.
    std::string letters;
    for (char c : datum) {
        if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '\r')
            continue;
        letters += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return letters == "WGS84";
}

} // namespace torvel
