// SPDX-License-Identifier: MIT
#pragma once

#include "analysis.h"

#include <string>
#include <string_view>

namespace torvel {

// The analysis as one JSON object with the keys scripts rely on (name, format, points,
// segments, distance_m, ascent_m, descent_m, min/max_elevation_m, index,
// index_is_lower_bound, category, elapsed_s, moving_s, grade_bands, profile), then those of
// the route's details (estimated_time_s, estimated_time_is_lower_bound, effort_level,
// climbs, splits, bbox, reverse, pace_vs_estimate), each null when the analysis has none.
// Guarantees: every double in shortest round-trip form (reads back bit for bit), null for
// a missing figure or a non-finite one, strings escaped so that any bytes give valid JSON.
std::string analysisJson(const Analysis &analysis);

// A JSON string literal, quotes included. Control characters become \u escapes; bytes
// that are not valid UTF-8 become U+FFFD, so the output is always valid UTF-8.
std::string jsonString(std::string_view text);

// Shortest text that reads back as the same double; "null" for NaN and infinities.
std::string jsonNumber(double value);

} // namespace torvel
