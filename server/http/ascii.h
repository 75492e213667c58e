// SPDX-License-Identifier: MIT
#pragma once

// The ASCII rules of HTTP's text: header names and tokens compare without regard to letter
// case, and optional white space (SP and HTAB) surrounds values. Whatever the C locale.

#include <string_view>

namespace torvel::ascii {

// ASCII case-insensitive comparison; bytes outside A-Z compare as they are.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// text without the SP and HTAB at both ends.
std::string_view trimmed(std::string_view text);

} // namespace torvel::ascii
