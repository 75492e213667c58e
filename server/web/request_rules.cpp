// SPDX-License-Identifier: MIT
#include "request_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace torvel {
namespace {

std::string lowerTrimmed(const std::string &text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string out = text.substr(begin, end - begin);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

bool asksKeepAlive(const std::string &connection)
{
    return lowerTrimmed(connection) == "keep-alive";
}

int admissionStatus(const RequestHead &head, std::size_t maxBodyBytes)
{
    const bool sendsBody = head.method == "POST" || head.method == "PUT" || head.method == "PATCH";
    if (!head.transferEncoding.empty() && lowerTrimmed(head.transferEncoding) != "identity")
        return 411;
    if (!head.contentLength)
        return sendsBody ? 411 : 0;
    const std::string value = lowerTrimmed(*head.contentLength);
    unsigned long long length = 0;
    const char *end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, length);
    if (value.empty() || ptr != end)
        return 400;
    if (ec == std::errc::result_out_of_range)
        return 413; // more digits than any size we could take: still a size, over the limit
    if (ec != std::errc())
        return 400;
    if (length > maxBodyBytes)
        return 413;
    return 0;
}

std::optional<std::string> connectionHeaderFor(const std::string &version,
                                               const std::string &connection, bool refused)
{
    if (refused)
        return connection == "close" ? std::nullopt : std::optional<std::string>("close");
    // httplib writes "Connection: close" itself for HTTP/1.1 when it closes, and for any
    // request that says exactly "close": a second header would contradict nothing but
    // would still be a duplicate.
    if (version != "HTTP/1.0" || connection == "close")
        return std::nullopt;
    if (connection == "Keep-Alive")
        return std::string("keep-alive");
    return std::string("close");
}

} // namespace torvel
