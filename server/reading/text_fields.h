// SPDX-License-Identifier: MIT
#pragma once

// Small text helpers shared by the readers: locale-independent numbers, trimming, splitting,
// and the Windows-1252 text of older GPS programs turned into UTF-8.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvel {

// Blanks (space, tab, CR, LF) removed at both ends.
std::string_view trimmed(std::string_view text);

// The whole of text (blanks around it allowed) as a decimal number, whatever the C locale;
// empty when it is not one or is not finite.
std::optional<double> parseNumber(std::string_view text);
// The same for a NUL-terminated text (an XML attribute's value), without measuring it first.
std::optional<double> parseNumber(const char *text);

// Like parseNumber, but "nan" and "inf" are numbers too: a coordinate written as NaN is a
// point without a valid position (dropped), not a broken line.
std::optional<double> parseCoordinate(std::string_view text);

// text cut at every separator; empty fields are kept.
std::vector<std::string_view> splitFields(std::string_view text, char separator);

// text cut at runs of blanks; no empty fields.
std::vector<std::string_view> splitBlanks(std::string_view text);

// Windows-1252 bytes as UTF-8; the five unassigned bytes become U+FFFD.
std::string windows1252ToUtf8(std::string_view text);

bool isValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence at text[at] (1 for ASCII), or 0 when the bytes
// there are not one: overlong, a surrogate, past U+10FFFF or cut short.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// Writes cp (at most U+10FFFF) as UTF-8 at out; returns the bytes written, 1 to 4.
std::size_t encodeUtf8(char32_t cp, char *out);

// text when it is valid UTF-8, else text read as Windows-1252.
std::string utf8OrWindows1252(std::string_view text);

// ASCII case-insensitive comparison.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace torvel
