// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace torvel::test {

// What a shell command writes on its standard output, read to its end; "" when it cannot run.
std::string commandOutput(const std::string &command);

} // namespace torvel::test
