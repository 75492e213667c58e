// SPDX-License-Identifier: MIT
#include "request_rules.h"

#include "ascii.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace torvel {
namespace {

std::string lowerTrimmed(const std::string &text)
{
    std::size_t begin = 0, end = text.size();
    // Uses the C locale classes on unsigned bytes, so bytes above 127 are neither trimmed nor
    // lowered.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string out = text.substr(begin, end - begin);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Whether a comma-separated header value lists `token` (lower case).
bool listsToken(const std::string &value, const std::string &token)
{
    std::size_t start = 0;
    // The "<=" also visits the empty item after a trailing comma: "close," checks "close" and then
    // "" before stopping.
    while (start <= value.size()) {
        const auto comma = value.find(',', start);
        const std::size_t end = comma == std::string::npos ? value.size() : comma;
        if (lowerTrimmed(value.substr(start, end - start)) == token)
            return true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return false;
}

} // namespace

RequestHead requestHeadOf(const Request &req)
{
    RequestHead head;
    head.method = req.method;
    head.version = req.version;
    head.connection = req.header("Connection");
    for (const auto &[name, value] : req.headers) {
        if (ascii::equalsIgnoringCase(name, "Content-Length"))
            head.contentLengths.push_back(value);
        if (ascii::equalsIgnoringCase(name, "Transfer-Encoding"))
            head.transferEncoding += (head.transferEncoding.empty() ? "" : ", ") + value;
    }
    return head;
}

int admissionStatus(const RequestHead &head, std::size_t maxBodyBytes)
{
    const bool sendsBody = head.method == "POST" || head.method == "PUT" || head.method == "PATCH";
    // Transfer-Encoding is checked before Content-Length, so a request carrying both is answered
    // without looking at its length.
    if (!head.transferEncoding.empty())
        return lowerTrimmed(head.transferEncoding) == "chunked" ? 411 : 400;
    if (head.contentLengths.empty())
        return sendsBody ? 411 : 0;
    if (head.contentLengths.size() > 1)
        return 400;
    const std::string value = lowerTrimmed(head.contentLengths.front());
    unsigned long long length = 0;
    const char *end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, length);
    // An empty value or trailing text is refused: "12" passes, "12abc" and "" give 400; blanks
    // around the number were already trimmed.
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

bool asksToKeepOpen(const std::string &version, const std::string &connection)
{
    if (listsToken(connection, "close"))
        return false;
    // An empty Connection header keeps HTTP/1.1 open and closes HTTP/1.0.
    return version != "HTTP/1.0" || listsToken(connection, "keep-alive");
}

std::optional<std::string> connectionHeaderFor(const std::string &version, bool keepOpen)
{
    if (!keepOpen)
        return std::string("close");
    if (version == "HTTP/1.0")
        return std::string("keep-alive");
    return std::nullopt;
}

} // namespace torvel
