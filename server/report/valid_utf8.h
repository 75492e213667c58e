// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace torvel {

// text itself when it is valid UTF-8, else a copy with each bad sequence replaced by U+FFFD.
// cairo refuses invalid UTF-8 (the whole PDF fails), pango warns; names come from files.
std::string validUtf8(std::string_view text);

} // namespace torvel
