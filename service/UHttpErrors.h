// SPDX-License-Identifier: MIT
#pragma once

#include "USocket.h"

#include <stdexcept>
#include <string>
#include <utility>

// The failures of a post, one class per cause, so that a caller tells them apart by type and
// never by text. what() says what failed and where (host:port, the address, the status line).
class THttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An address the client cannot post to: not absolute, a bad port, https (there is no TLS) or
// another scheme. It may be the one given or one a redirect named.
class THttpAddressError : public THttpError
{
public:
    using THttpError::THttpError;
};

// A step of the connection failed: the name gave no IPv4 address, no address took the
// connection, the request could not be sent, the answer could not be received, the peer
// reset the connection, or no data came within the wait.
class THttpConnectionError : public THttpError
{
public:
    THttpConnectionError(TSocketError::TKind step, const std::string &message)
        : THttpError(message), FStep(step)
    { }
    TSocketError::TKind Step() const { return FStep; }

private:
    TSocketError::TKind FStep;
};

// The answer broke HTTP or passed one of the client's bounds: the connection closed before or
// inside it, a malformed status or chunk size line, a line, a count of header lines or a
// body past its bound.
class THttpAnswerError : public THttpError
{
public:
    using THttpError::THttpError;
};

// An answer whose status fails the post (304, 4xx, 5xx, 1xx other than 100, a redirect
// without a Location to follow).
class THttpProtocolError : public THttpError
{
public:
    THttpProtocolError(const std::string &message, int status, std::string statusLine,
                       std::string body)
        : THttpError(message),
          FStatus(status),
          FStatusLine(std::move(statusLine)),
          FBody(std::move(body))
    { }
    int Status() const { return FStatus; }
    const std::string &StatusLine() const { return FStatusLine; }
    const std::string &Body() const { return FBody; }

private:
    int FStatus = 0;
    std::string FStatusLine;
    std::string FBody;
};

// The last request a post may make was answered by yet another redirect: the post ends
// there, with no answer.
class THttpRedirectLimitError : public THttpError
{
public:
    THttpRedirectLimitError(const std::string &message, int requests, std::string statusLine)
        : THttpError(message), FRequests(requests), FStatusLine(std::move(statusLine))
    { }
    // The requests made, the first included.
    int Requests() const { return FRequests; }
    // The last redirect's status line.
    const std::string &StatusLine() const { return FStatusLine; }

private:
    int FRequests = 0;
    std::string FStatusLine;
};
