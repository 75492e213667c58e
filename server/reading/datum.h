// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace torvel {

// True for the names GPS programs give WGS 84 ("WGS 84", "WGS84", "wgs 84", "WGS-84").
bool isWgs84(std::string_view datum);

} // namespace torvel
