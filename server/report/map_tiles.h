// SPDX-License-Identifier: MIT
#pragma once

// A background map for the result page: an XYZ tile server the service's operator may use
// (torvel-server --tiles). None by default: the page then draws the route alone, offline.

#include <string>

namespace torvel {

struct MapTiles
{
    std::string urlTemplate; // "https://tiles.example.org/{z}/{x}/{y}.png"; empty: no tiles
    std::string attribution; // plain text, shown on the map as the tiles' terms ask
};

} // namespace torvel
