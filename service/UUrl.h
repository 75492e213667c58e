// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// An http address taken apart for a request: Host is as written in the address, Target
// is the path and query for the request line ("/" when the address has no path).
struct TUrl
{
    std::string Scheme; // lower case
    std::string Host;
    int Port = 80;
    std::string Target;

    // The Host header's value: the host, with ":" and the port when the port is not 80.
    std::string HostHeader() const;
};

// Splits an absolute address. Expects a scheme and "//host"; throws std::invalid_argument
// for anything else or a bad port. Any scheme is accepted here; the caller refuses others.
TUrl ParseUrl(const std::string &url);

// RFC 3986 section 5.2 reference resolution, dot segments removed; a reference with its
// own scheme stands as it is (apart from dot segments in its path).
std::string ResolveReference(const std::string &base, const std::string &reference);

// Writes every byte at or below 0x20 or at or above 0x7F as %XX, so that a received
// address cannot carry blanks, line breaks or other control bytes into a request line.
std::string PercentEncodeUnsafeBytes(const std::string &text);
