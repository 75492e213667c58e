// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace torvel::fuzzing {

// True when text is exactly one JSON value (RFC 8259) with blanks around it at most. Strings
// are checked for their escapes and raw control characters, not for UTF-8 (isValidUtf8 does).
bool isJson(std::string_view text);

} // namespace torvel::fuzzing
