// SPDX-License-Identifier: MIT
#include "ascii.h"

namespace torvel::ascii {

namespace {

char lower(char c)
{
    // Only A to Z are folded, so bytes with the high bit set, UTF-8 among them, pass unchanged
    // whatever the locale.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isOptionalWhiteSpace(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Folding keeps one byte per byte, so inputs of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    // Only SP and HTAB are removed; CR, LF and other bytes stay.
    while (!text.empty() && isOptionalWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isOptionalWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace torvel::ascii
