// SPDX-License-Identifier: MIT
#pragma once

// The style sheet and the pictures compiled into the service, by the path they are served at.

#include <optional>
#include <string_view>

namespace torvel {

struct Asset
{
    std::string_view contentType;
    std::string_view bytes;
};

// The style sheet and pictures by their request path ("/iestilos.css", "/jom_e/pixel.gif",
// ...); empty for any other path. The bytes live as long as the program.
std::optional<Asset> findAsset(std::string_view path);

} // namespace torvel
