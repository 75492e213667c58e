// SPDX-License-Identifier: MIT
#pragma once

// Tracks that tests and benchmarks upload.

#include <string>

namespace torvel::test {

// A GPX track of `points` points climbing a hill, with elevations and times.
std::string hillGpx(int points = 200, const std::string &name = "Subida de prueba");

} // namespace torvel::test
