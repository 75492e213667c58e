// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace torvel::testing {

// Empty when text is one well-formed XML document, else expat's message and line.
std::string xmlWellFormedError(const std::string &text);

} // namespace torvel::testing
