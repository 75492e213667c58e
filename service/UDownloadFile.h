// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Fetches url (http or https only, also on redirects; an HTTP error status fails) and
// writes its bytes to path. The bytes go to a temporary file in path's folder, which
// replaces path only when the whole transfer succeeded: after a failure path is exactly as
// it was and no temporary file is left. Synchronous. Returns true exactly on success;
// throws nothing. On failure *error, when given, says why.
bool DownloadUrlToFile(const std::string &url, const std::string &path,
                       std::string *error = nullptr);
