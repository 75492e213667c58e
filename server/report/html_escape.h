// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace torvel {

// Text made safe for HTML element content and quoted attribute values: & < > " ' become
// character references; bytes that are not UTF-8 become U+FFFD. All else passes through.
std::string htmlEscape(std::string_view text);

} // namespace torvel
