// SPDX-License-Identifier: MIT
#include "text_fields.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace torvel {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void appendUtf8(std::string &out, char32_t cp)
{
    char bytes[4];
    out.append(bytes, encodeUtf8(cp, bytes));
}

// 0x80..0x9F of Windows-1252; zero marks the unassigned bytes.
constexpr char16_t kHighControls[32]
    = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Adds the digits from p on to mantissa; where they stop (at the latest where atEnd holds).
template<typename AtEnd> const char *readDigits(const char *p, AtEnd atEnd, std::uint64_t &mantissa)
{
    for (; !atEnd(p); ++p) {
        const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - unsigned('0');
        if (digit > 9)
            break;
        mantissa = mantissa * 10 + digit;
    }
    return p;
}

// The digits of [p, end) (digits and a point) from the first one that is not 0.
std::size_t significantDigits(const char *p, const char *end)
{
    while (p < end && (*p == '0' || *p == '.'))
        ++p;
    std::size_t count = 0;
    for (; p < end; ++p)
        count += *p != '.' ? 1 : 0;
    return count;
}

// The plain decimals that GPS files are made of ("-42.6012345", "1200.5") with at most 15
// significant digits, from p to where atEnd holds: an exact integer divided by an exact
// power of ten is correctly rounded, so this gives what from_chars gives, only faster.
// NaN for anything else (no plain decimal is NaN): a double, not an optional, comes back
// from this hot call in a register.
template<typename AtEnd> double simpleDecimalOrNaN(const char *p, AtEnd atEnd)
{
    static constexpr double kPowers[]
        = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !atEnd(p) && *p == '-';
    if (negative)
        ++p;
    // Past 19 digits it wraps, but then more than 15 of them are significant.
    std::uint64_t mantissa = 0;
    const char *const integer = p;
    p = readDigits(p, atEnd, mantissa);
    const char *fraction = p;
    const std::size_t integerDigits = std::size_t(p - integer);
    if (!atEnd(p) && *p == '.') {
        fraction = ++p;
        p = readDigits(p, atEnd, mantissa);
    }
    const std::size_t decimals = std::size_t(p - fraction);
    const std::size_t digits = integerDigits + decimals;
    if (!atEnd(p) || digits == 0 || decimals > 15
        || (digits > 15 && significantDigits(integer, p) > 15))
        return NAN;
    double value = double(mantissa) / kPowers[decimals];
    return negative ? -value : value;
}

double simpleDecimalOrNaN(std::string_view text)
{
    const char *const end = text.data() + text.size();
    return simpleDecimalOrNaN(text.data(), [end](const char *p) { return p == end; });
}

} // namespace

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> parseCoordinate(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    if (const double simple = simpleDecimalOrNaN(text); !std::isnan(simple))
        return simple;
    double value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) // "1e999": no position, whatever its sign
        return HUGE_VAL;
    return value;
}

std::optional<double> parseNumber(std::string_view text)
{
    // A plain decimal, as nearly every number of a track file is, needs neither trimming nor
    // a check that it is finite.
    if (const double simple = simpleDecimalOrNaN(text); !std::isnan(simple))
        return simple;
    std::optional<double> value = parseCoordinate(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> parseNumber(const char *text)
{
    if (const double simple = simpleDecimalOrNaN(text, [](const char *p) { return *p == '\0'; });
        !std::isnan(simple))
        return simple;
    return parseNumber(std::string_view(text));
}

std::vector<std::string_view> splitFields(std::string_view text, char separator)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<std::string_view> splitBlanks(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start)
            fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

std::string windows1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else if (byte < 0xA0)
            appendUtf8(out, kHighControls[byte - 0x80] ? kHighControls[byte - 0x80] : 0xFFFD);
        else
            appendUtf8(out, byte);
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto b = static_cast<unsigned char>(text[at]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (at + extra >= text.size())
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(text[at + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

std::size_t encodeUtf8(char32_t cp, char *out)
{
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

std::string utf8OrWindows1252(std::string_view text)
{
    return isValidUtf8(text) ? std::string(text) : windows1252ToUtf8(text);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace torvel
