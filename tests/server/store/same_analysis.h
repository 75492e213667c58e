// SPDX-License-Identifier: MIT
#pragma once

// Two analyses compared figure by figure, every double bit for bit, so that a store test sees
// any figure that did not come back exactly as it was put.

#include "analysis.h"

#include <string>

namespace torvel::test {

// Empty when both hold the same figures; else the first that differs, named.
std::string firstDifference(const Analysis &got, const Analysis &want);

} // namespace torvel::test
