// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace torvel {

// The bytes of a file of server/assets compiled into the program, by its file name
// ("iestilos.css"); empty for a name it does not hold. The bytes live as long as the program.
std::optional<std::string_view> embeddedFile(std::string_view name);

} // namespace torvel
