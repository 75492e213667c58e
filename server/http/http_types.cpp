// SPDX-License-Identifier: MIT
#include "http_types.h"

#include "ascii.h"

#include <algorithm>

namespace torvel {

std::string Request::header(std::string_view name) const
{
    // Linear scan with case-insensitive names; the first match wins.
    for (const auto &[key, value] : headers) {
        if (ascii::equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

bool Request::hasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto &h) { return ascii::equalsIgnoringCase(h.first, name); });
}

std::string FormRead::smallField(std::string_view name) const
{
    // Names are compared exactly, case included; the first match wins.
    for (const auto &[key, value] : smallFields) {
        if (key == name)
            return value;
    }
    return {};
}

std::string Request::param(std::string_view name) const
{
    // Names are compared exactly, case included; the first match wins.
    for (const auto &[key, value] : params) {
        if (key == name)
            return value;
    }
    return {};
}

std::string Request::cookie(std::string_view name) const
{
    // Splits on ';' and trims leading spaces only. A pair without '=' is skipped, and the value is
    // everything after the first '=', so in "a=1; b=2=3" the cookie b is "2=3".
    const std::string line = header("Cookie");
    std::string_view rest(line);
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        std::string_view pair = rest.substr(0, semicolon);
        rest
            = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
    }
    return {};
}

void Response::setContent(std::string content, std::string type)
{
    body = std::move(content);
    contentType = std::move(type);
}

void Response::addHeader(std::string name, std::string value)
{
    // Appends, so repeated names are all kept in order.
    headers.emplace_back(std::move(name), std::move(value));
}

} // namespace torvel
