// SPDX-License-Identifier: MIT
#pragma once

#include "http_types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace torvel {

// What a request's head says about its body, for the checks made before it is read.
struct RequestHead
{
    std::string method;
    std::string version; // "HTTP/1.0", "HTTP/1.1"
    std::string connection; // the Connection header's value, "" when absent
    std::string transferEncoding; // every Transfer-Encoding line, joined by ", "
    std::vector<std::string> contentLengths; // the raw value of every Content-Length line
};

// The head of a request as received (header names in any letter case).
RequestHead requestHeadOf(const Request &req);

// 0 when the body may be read; else the status to answer without reading it: 411 for a
// POST without Content-Length or with chunked coding, 400 for a Content-Length that is not
// a number or for more than one Content-Length line (even with equal values: whoever reads
// the other one sees another request), 400 for any Transfer-Encoding but a lone "chunked"
// (identity, a list of codings, or more than one line: a front that reads another line
// than this engine's parser would take the body for another request), 413 for a length
// over maxBodyBytes.
int admissionStatus(const RequestHead &head, std::size_t maxBodyBytes);

// Whether the client asks to keep the connection after the answer: never when its Connection
// header lists "close"; else HTTP/1.1 always, HTTP/1.0 only when it lists "keep-alive"
// (tokens in any letter case, with blanks around them).
bool asksToKeepOpen(const std::string &version, const std::string &connection);

// The one Connection header of an answer, telling what the engine will do: "close" when it
// closes the connection after the answer, "keep-alive" for HTTP/1.0 kept open, none for
// HTTP/1.1 kept open (its default).
std::optional<std::string> connectionHeaderFor(const std::string &version, bool keepOpen);

} // namespace torvel
