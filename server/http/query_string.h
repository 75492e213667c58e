// SPDX-License-Identifier: MIT
#pragma once

#include "http_types.h"

#include <string>
#include <string_view>

namespace torvel {

// "%XX" turned into its byte (a "%" not followed by two hex digits stays as it is); with
// plusIsBlank, as in a query, "+" becomes a blank.
std::string percentDecoded(std::string_view text, bool plusIsBlank);

// The "name=value" pairs of a query (the part after "?"), split at "&", both halves
// decoded; a pair without "=" has an empty value, empty pairs are skipped.
HeaderList queryParams(std::string_view query);

} // namespace torvel
