// SPDX-License-Identifier: MIT
#pragma once

// The style sheet, the pictures and the scripts compiled into the service, by the path they are
// served at: the result page's script (resultado.js) and Leaflet (/leaflet/), which draws its
// background map where the operator names a tile server.

#include <optional>
#include <string_view>

namespace torvel {

struct Asset
{
    std::string_view contentType;
    std::string_view bytes;
};

// The assets by their request path ("/iestilos.css", "/jom_e/pixel.gif", "/resultado.js",
// "/leaflet/leaflet.js" ...); empty for any other path. The bytes live as long as the program.
std::optional<Asset> findAsset(std::string_view path);

} // namespace torvel
