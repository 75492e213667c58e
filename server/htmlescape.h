// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace torvel {

// Text made safe for HTML element content and quoted attribute values: & < > " ' become
// character references. Bytes are left as they are otherwise (UTF-8 passes through).
std::string htmlEscape(std::string_view text);

} // namespace torvel
