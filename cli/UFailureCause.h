// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>

// What torvel-analyze -v says of an analysis that failed or ended early: one line naming the
// cause, told by the failure's class (too many redirects and how many requests, the status
// line that ended the post, the socket step that failed, a broken answer, an address, the
// track file, the copy of the answer), then what failed and where. Empty for no failure.
std::string FailureCause(const std::exception_ptr &failure);
