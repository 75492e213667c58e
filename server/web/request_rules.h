// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace torvel {

// What a request's head says about its body, for the checks made before it is read.
struct RequestHead
{
    std::string method;
    std::string version; // "HTTP/1.0", "HTTP/1.1"
    std::string connection; // the Connection header's value, "" when absent
    std::string transferEncoding;
    std::optional<std::string> contentLength; // raw header value when present
};

// 0 when the body may be read; else the status to answer without reading it: 411 for a
// POST without Content-Length or with chunked coding (httplib 0.11 would accept both),
// 400 for a Content-Length that is not a number, 413 for one over maxBodyBytes.
int admissionStatus(const RequestHead &head, std::size_t maxBodyBytes);

// The Connection header the engine (http_server.cpp) adds to an answer, if any: what
// httplib does with the connection, said to the client. httplib 0.11 keeps an HTTP/1.0
// connection open only when the request says exactly "Keep-Alive" and otherwise closes it
// without saying so (unless the request said exactly "close"); the answer must state what
// will really happen, in one Connection header.
// A refused request (411, 413) is told to close on any version: its unread body would
// otherwise be read as the next requests on the connection.
std::optional<std::string> connectionHeaderFor(const std::string &version,
                                               const std::string &connection, bool refused = false);

// "keep-alive" in any letter case and with surrounding blanks.
bool asksKeepAlive(const std::string &connection);

} // namespace torvel
