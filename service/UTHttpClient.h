// SPDX-License-Identifier: MIT
#pragma once

#include "UHttpErrors.h"
#include "USocket.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TCookieJar;
class TMultipartBody;
struct TUrl;

// What one post takes in from the service, at most. Past a limit the post fails as a broken
// answer does; the defaults are the client's own bounds, smaller ones serve tests.
struct THttpLimits
{
    // Header lines of one answer (its status line not counted), and lines of the trailer
    // of a chunked body: a head without end would otherwise grow without end.
    std::size_t MaxHeaderLines = 1000;
    // Bytes of one answer's body. Of a failing answer's body no more is kept (the post
    // fails by its status all the same); a redirect's body is not kept at all.
    std::uint64_t MaxBodyBytes = std::uint64_t(256) << 20;
    // The whole wait for the body of a redirect or failing answer, however it trickles in;
    // what has not arrived by then is given up (and the connection with it).
    std::chrono::milliseconds BodyDeadline {4000};
};

// How the client opens a connection to host:port: TSocket::Connect, unless a fuzz target or a
// test hands it connections of its own.
using TConnector = std::function<TSocket(const std::string &host, int port)>;

// The HTTP/1.0 client of the upload: plain TCP to IPv4 addresses, no proxy, no TLS.
// Follows redirects (at most kMaxRequests requests per post), keeps the cookies of one post
// and a connection the server keeps alive until the server closes it or the client goes.
// Waits for an answer's head, and for the body of the answer it returns, without limit.
class THttpClient
{
public:
    static constexpr int kMaxRequests = 15;
    // The longest status or header line accepted, line end not counted.
    static constexpr std::size_t kMaxLineLength = 16384;

    explicit THttpClient(THttpLimits limits = {}, TConnector connect = TSocket::Connect)
        : FLimits(limits), FConnect(std::move(connect))
    { }

    // Posts body to url and returns the final answer's body as received. Every failure is a
    // THttpError of the class of its cause (UHttpErrors.h), naming host:port:
    // THttpRedirectLimitError when request kMaxRequests is answered by yet another redirect,
    // THttpProtocolError for a failing status, THttpConnectionError for a socket step,
    // THttpAnswerError for a broken answer or a bound passed, THttpAddressError for an
    // address it cannot post to; a track file that cannot be read is a TTrackFileError. An
    // answer that arrives while the body is still being sent (the server stopped reading
    // it) counts as the answer; a reset after a whole answer does not undo it.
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
    // What a body is read for: the post's result, the failure it reports, or nothing.
    enum class TBodyUse { Result, Failure, Discarded };
    using TDeadline = std::optional<std::chrono::steady_clock::time_point>;

    // One body while it is read: what it is for, its bounds, and the bytes so far.
    struct TBodyRead;

    // The request line and headers of request number `request` (1 for the first) of a post.
    static std::string RequestHead(const TUrl &address, bool post, const TMultipartBody &body,
                                   int request, const TCookieJar &cookies);
    TAnswer Exchange(const std::string &host, int port, const std::string &head,
                     const TMultipartBody *body);
    // Sends the request; the socket failure that broke the connection under it, if any.
    std::optional<TSocketError> Send(const std::string &head, const TMultipartBody *body);
    TAnswer ReadHead();
    bool ReadLine(std::string &line, const TDeadline &deadline = {}, bool resetEnds = false);
    bool Fill(const TDeadline &deadline, bool resetEnds);
    TBody ReadBody(const TAnswer &answer, TBodyUse use);
    TBody ReadBodyBytes(const TAnswer &answer, TBodyUse use);
    // The three framings of a body; each returns true when the whole body arrived and its
    // end is known, false when the data ended first.
    bool ReadChunkedBody(TBodyRead &read, const TAnswer &answer);
    bool ReadSizedBody(TBodyRead &read, const std::string &contentLength);
    bool ReadBodyToClose(TBodyRead &read);
    // Takes up to n body bytes, filling as needed; false when the data ended first, or when a
    // body that is not the result reached its bound (it stops there).
    bool TakeBodyBytes(TBodyRead &read, std::uint64_t n, bool resetEnds);
    std::string Where() const;

    THttpLimits FLimits;
    TConnector FConnect;
    TSocket FSocket;
    std::string FHost;
    int FPort = 0;
    std::string FBuffer;
    std::size_t FBufferPos = 0;
    bool FGotBytes = false;
    bool FRequestCut = false; // the answer came before the whole request was sent
};
