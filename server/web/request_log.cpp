// SPDX-License-Identifier: MIT
#include "request_log.h"

#include <cstdio>

namespace torvel {
namespace {

// Builds one log line from method, path, status and time. The query is cut at the first '?', the
// path is kept to 200 characters and the method to 16.
std::string printable(const std::string &text, std::size_t limit)
{
    std::string out;
    for (char c : text.substr(0, limit)) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u <= 0x20 || u == 0x7f ? '?' : c);
    }
    if (text.size() > limit)
        out += "...";
    // An empty field prints as '-', so each line keeps its four fields.
    return out.empty() ? std::string("-") : out;
}

} // namespace

std::string requestLogLine(const std::string &method, const std::string &path, int status,
                           double milliseconds)
{
    const std::string cleanPath = printable(path.substr(0, path.find('?')), 200);
    char figures[48];
    std::snprintf(figures, sizeof figures, " %d %.1f ms", status, milliseconds);
    return printable(method, 16) + " " + cleanPath + figures;
}

} // namespace torvel
