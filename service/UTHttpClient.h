// SPDX-License-Identifier: MIT
#pragma once

#include "USocket.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TMultipartBody;

// An answer whose status fails the post (304, 4xx, 5xx, 1xx other than 100, ...).
class THttpProtocolError : public std::runtime_error
{
public:
    THttpProtocolError(const std::string &message, int status, std::string statusLine,
                       std::string body)
        : std::runtime_error(message),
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

// The HTTP/1.0 client of the upload: plain TCP to IPv4 addresses, no proxy, no TLS.
// Follows redirects (at most kMaxRequests requests per post), keeps the cookies of one post
// and a connection the server keeps alive until the server closes it or the client goes.
class THttpClient
{
public:
    static constexpr int kMaxRequests = 15;
    // How long the body of a redirect answer may pause per piece before it is given up.
    static constexpr int kRedirectPieceWaitMs = 4000;
    // The longest status or header line accepted, line end not counted.
    static constexpr std::size_t kMaxLineLength = 16384;

    // Posts body to url and returns the final answer's body as received. Returns an empty
    // text when request kMaxRequests is answered by yet another redirect. Throws
    // THttpProtocolError for a failing status, std::runtime_error for every other failure
    // (resolution, connection, https or other scheme, overlong line), naming host:port.
    std::string Post(const std::string &url, const TMultipartBody &body);

private:
    struct TAnswer
    {
        int Status = 0;
        std::string StatusLine;
        std::vector<std::pair<std::string, std::string>> Headers;
        const std::string *Header(const std::string &name) const;
    };
    struct TBody
    {
        std::string Bytes;
        bool Complete = false; // the whole body arrived and its end is known
    };

    TAnswer Exchange(const std::string &host, int port, const std::string &head,
                     const TMultipartBody *body);
    void Send(const std::string &head, const TMultipartBody *body);
    TAnswer ReadHead();
    bool ReadLine(std::string &line, int timeoutMs = -1);
    bool Fill(int timeoutMs);
    TBody ReadBody(const TAnswer &answer, int timeoutMs);
    TBody ReadBodyBytes(const TAnswer &answer, int timeoutMs);
    std::string Where() const;

    TSocket FSocket;
    std::string FHost;
    int FPort = 0;
    std::string FBuffer;
    std::size_t FBufferPos = 0;
    bool FGotBytes = false;
};
