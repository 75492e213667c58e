// SPDX-License-Identifier: MIT
#include "html_escape.h"

#include "valid_utf8.h"

namespace torvel {

std::string htmlEscape(std::string_view raw)
{
    // The pages declare UTF-8; a name read from a file may not be.
    const std::string text = validUtf8(raw);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace torvel
