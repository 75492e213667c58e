// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvel {

// Connection URIs as libpq reads them:
//   postgresql://[USER[:PASSWORD]@][HOST][:PORT][,...][/DBNAME][?NAME=VALUE&...]
// (also postgres://). These helpers keep a password in one out of every text we make.

// True when `text` begins with postgresql:// or postgres://.
bool isPgUri(std::string_view text);

// `uri` without its passwords: the ":PASSWORD" after the user and every password=
// parameter go; everything else stays as written.
std::string uriWithoutPassword(std::string_view uri);

// The passwords written in `uri`, each as written and percent-decoded, for scrubbing
// texts that libpq made from the URI. Empty when there is none.
std::vector<std::string> uriPasswords(std::string_view uri);

// `text` with every occurrence of each non-empty secret replaced by "***".
std::string scrubSecrets(std::string text, const std::vector<std::string> &secrets);

} // namespace torvel
