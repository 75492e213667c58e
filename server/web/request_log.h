// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace torvel {

// One line of the request log: method, path, status and milliseconds, e.g.
// "POST /prebabel_e.asp 302 12.4 ms". Expects the path without its query, so no id reaches
// the log; control characters and blanks in method or path become '?', so a request
// cannot forge log lines.
std::string requestLogLine(const std::string &method, const std::string &path, int status,
                           double milliseconds);

} // namespace torvel
