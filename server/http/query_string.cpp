// SPDX-License-Identifier: MIT
#include "query_string.h"

namespace torvel {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentDecoded(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "%" needs two bytes after it: "%2F" gives '/', while "%2", a final "%" or "%zz" are
        // copied as they are.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        // Plus is replaced only in the literal text, so "%2B" still yields '+' and "a+b" yields "a
        // b".
        out.push_back(plusIsBlank && c == '+' ? ' ' : c);
    }
    return out;
}

HeaderList queryParams(std::string_view query)
{
    HeaderList params;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // A trailing "&" or "&&" produces empty pairs, which are skipped; the loop ends when
        // nothing follows the last "&".
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        // The split is at the first "=": "a=b=c" gives name a and value b=c, and "flag" gives name
        // flag with an empty value.
        const auto eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        const std::string_view value
            = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        params.emplace_back(percentDecoded(name, true), percentDecoded(value, true));
    }
    return params;
}

} // namespace torvel
