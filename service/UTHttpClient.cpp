// SPDX-License-Identifier: MIT
#include "UTHttpClient.h"

#include "UTAnswerBody.h"
#include "UTCookieJar.h"
#include "UTMultipartBody.h"
#include "UUrl.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

// Thrown when a connection ends before the first byte of an answer: on a reused connection
// that is the server having closed it meanwhile, and the request is sent once more. Step: the
// socket step that failed, none when the server closed the connection in order.
struct TConnectionLost : std::runtime_error
{
    explicit TConnectionLost(const std::string &message,
                             std::optional<TSocketError::TKind> step = std::nullopt)
        : std::runtime_error(message), Step(step)
    { }
    std::optional<TSocketError::TKind> Step;
};

// Rethrows the failure being handled with where ("host:port") before its text, as the class
// of its cause: a socket step or a broken answer. Anything else (a track file that cannot be
// read, a lack of memory) passes as it is.
[[noreturn]] void rethrowAt(const std::string &where)
{
    try {
        throw;
    } catch (const TConnectionLost &e) {
        if (e.Step)
            throw THttpConnectionError(*e.Step, where + ": " + e.what());
        throw THttpAnswerError(where + ": " + e.what());
    } catch (const TSocketError &e) {
        throw THttpConnectionError(e.Kind(), where + ": " + e.what());
    } catch (const THttpAnswerError &e) {
        throw THttpAnswerError(where + ": " + e.what());
    }
}

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimBlanks(const std::string &s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string pathOf(const std::string &target)
{
    return target.substr(0, target.find('?'));
}

bool parseDecimal(const std::string &text, std::uint64_t &value)
{
    if (text.empty() || text.size() > 18
        || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return true;
}

// The address of a request: an absolute http address (no TLS here).
TUrl requestAddress(const std::string &url)
{
    TUrl address;
    try {
        address = ParseUrl(url);
    } catch (const std::invalid_argument &e) {
        throw THttpAddressError(e.what());
    }
    if (address.Scheme == "https")
        throw THttpAddressError("https is not supported (no TLS): " + url);
    if (address.Scheme != "http")
        throw THttpAddressError("unsupported scheme \"" + address.Scheme + "\": " + url);
    return address;
}

THttpAnswerError bodyTooLong(std::uint64_t maxBytes)
{
    return THttpAnswerError("answer body longer than " + std::to_string(maxBytes) + " bytes");
}

} // namespace

const std::string *THttpClient::TAnswer::Header(const std::string &name) const
{
    for (const auto &h : Headers)
        if (equalsIgnoringCase(h.first, name))
            return &h.second;
    return nullptr;
}

std::string THttpClient::Where() const
{
    return FHost + ":" + std::to_string(FPort);
}

std::string THttpClient::RequestHead(const TUrl &address, bool post, const TMultipartBody &body,
                                     int request, const TCookieJar &cookies)
{
    std::string head = (post ? "POST " : "GET ") + address.Target + " HTTP/1.0\r\n";
    head += "Connection: keep-alive\r\n";
    // A GET that a 302 or 303 brought about keeps the Content-Type, without a length.
    head += "Content-Type: " + body.ContentType() + "\r\n";
    if (post)
        head += "Content-Length: " + std::to_string(body.Size()) + "\r\n";
    head += "Host: " + address.HostHeader() + "\r\n";
    head += "Accept: text/html, */*\r\n";
    head += "Accept-Encoding: identity\r\n";
    head += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    if (request > 1) {
        const std::string cookie
            = cookies.HeaderFor(address.Host, pathOf(address.Target), std::time(nullptr));
        if (!cookie.empty())
            head += "Cookie: " + cookie + "\r\n";
    }
    return head + "\r\n";
}

std::string THttpClient::Post(const std::string &url, const TMultipartBody &body)
{
    TCookieJar cookies;
    std::string current = url;
    bool post = true;
    for (int request = 1; request <= kMaxRequests; ++request) {
        const TUrl address = requestAddress(current);
        const std::string head = RequestHead(address, post, body, request, cookies);
        const TAnswer answer = Exchange(address.Host, address.Port, head, post ? &body : nullptr);
        for (const auto &h : answer.Headers)
            if (equalsIgnoringCase(h.first, "Set-Cookie")
                || equalsIgnoringCase(h.first, "Set-Cookie2"))
                cookies.Store(h.second, address.Host, pathOf(address.Target), std::time(nullptr));

        const std::string *location = answer.Header("Location");
        const bool redirect
            = (answer.Status >= 300 && answer.Status < 400 && answer.Status != 304) || location;
        const bool success = answer.Status >= 200 && answer.Status < 300;
        if (redirect && location) {
            if (request == kMaxRequests) {
                FSocket.Close();
                throw THttpRedirectLimitError(Where() + ": request " + std::to_string(request)
                                                  + ", the last of a post, was answered \""
                                                  + answer.StatusLine + "\", yet another redirect",
                                              request, answer.StatusLine);
            }
            ReadBody(answer, TBodyUse::Discarded);
            current = ResolveReference(current, PercentEncodeUnsafeBytes(*location));
            if (answer.Status == 302 || answer.Status == 303)
                post = false;
            continue;
        }
        if (success) {
            TBody result = ReadBody(answer, TBodyUse::Result);
            return std::move(result.Bytes);
        }
        // The failing answer's body is kept for the exception, but a server that neither
        // ends nor closes it must not hold the worker for ever.
        TBody failed = ReadBody(answer, TBodyUse::Failure);
        FSocket.Close();
        const std::string why = redirect ? "\" without a Location to follow" : "\"";
        throw THttpProtocolError(Where() + " answered \"" + answer.StatusLine + why, answer.Status,
                                 answer.StatusLine, std::move(failed.Bytes));
    }
    return {};
}

THttpClient::TAnswer THttpClient::Exchange(const std::string &host, int port,
                                           const std::string &head, const TMultipartBody *body)
{
    const bool reuse = FSocket.IsOpen() && host == FHost && port == FPort;
    for (int attempt = 0;; ++attempt) {
        if (!reuse || attempt > 0) {
            FSocket.Close();
            FHost = host;
            FPort = port;
            try {
                FSocket = FConnect(host, port);
            } catch (const TSocketError &e) { // its text names host:port already
                throw THttpConnectionError(e.Kind(), e.what());
            }
        }
        FBuffer.clear();
        FBufferPos = 0;
        FGotBytes = false;
        try {
            // A server may answer before it has read the whole body (a 413, say) and then
            // close: its answer is waiting to be read, and it is the answer.
            const std::optional<TSocketError> sendError = Send(head, body);
            FRequestCut = sendError.has_value();
            try {
                return ReadHead();
            } catch (const TConnectionLost &) {
                if (sendError)
                    throw TConnectionLost(sendError->what(), sendError->Kind());
                throw;
            }
        } catch (const TConnectionLost &) {
            // On a kept connection, nothing at all back means the server had closed it
            // meanwhile: the request goes once more on a new one.
            if (!reuse || attempt > 0 || FGotBytes) {
                FSocket.Close();
                rethrowAt(Where());
            }
        } catch (...) {
            FSocket.Close();
            rethrowAt(Where());
        }
    }
}

std::optional<TSocketError> THttpClient::Send(const std::string &head, const TMultipartBody *body)
{
    try {
        FSocket.SendAll(head.data(), head.size());
        if (!body)
            return std::nullopt;
        // The body comes in pieces of at most 32 KiB; eight of them go out per send call.
        std::vector<char> batch(8 * TMultipartBody::kPieceSize);
        std::uint64_t offset = 0;
        for (;;) {
            std::size_t filled = 0;
            while (filled < batch.size()) {
                const std::size_t n
                    = body->Read(offset, batch.data() + filled, batch.size() - filled);
                if (n == 0)
                    break;
                filled += n;
                offset += n;
            }
            if (filled == 0)
                return std::nullopt;
            FSocket.SendAll(batch.data(), filled);
        }
    } catch (const TSocketError &e) {
        // The connection broke under the request; a failing read of the track file is no
        // socket error and passes as it is.
        return e;
    }
}

bool THttpClient::Fill(const TDeadline &deadline, bool resetEnds)
{
    if (FBufferPos > 0 && FBufferPos == FBuffer.size()) {
        FBuffer.clear();
        FBufferPos = 0;
    } else if (FBufferPos > 65536) {
        FBuffer.erase(0, FBufferPos);
        FBufferPos = 0;
    }
    int timeoutMs = -1;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            *deadline - std::chrono::steady_clock::now());
        // Past the deadline even data that is there at once is not read: a fast endless
        // body must end too.
        if (left.count() <= 0)
            return false;
        timeoutMs
            = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30));
    }
    char piece[32768];
    std::size_t n;
    try {
        n = FSocket.Receive(piece, sizeof piece, timeoutMs);
    } catch (const TSocketError &e) {
        // Data that runs out of time ends the body like the server's close.
        if (e.Kind() == TSocketError::TKind::TimedOut)
            return false;
        if (!FGotBytes)
            throw TConnectionLost(e.what(), e.Kind());
        if (e.Kind() == TSocketError::TKind::Reset && resetEnds)
            return false;
        throw;
    }
    if (n == 0)
        return false;
    FGotBytes = true;
    FBuffer.append(piece, static_cast<std::size_t>(n));
    return true;
}

bool THttpClient::ReadLine(std::string &line, const TDeadline &deadline, bool resetEnds)
{
    std::size_t scanned = 0; // unread bytes already searched for the LF
    for (;;) {
        const std::size_t lf = FBuffer.find('\n', FBufferPos + scanned);
        if (lf != std::string::npos) {
            line.assign(FBuffer, FBufferPos, lf - FBufferPos);
            FBufferPos = lf + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > kMaxLineLength)
                throw THttpAnswerError("answer line longer than " + std::to_string(kMaxLineLength)
                                       + " bytes");
            return true;
        }
        scanned = FBuffer.size() - FBufferPos;
        // Room for a full-length line and its CR before the LF arrives.
        if (scanned > kMaxLineLength + 1)
            throw THttpAnswerError("answer line longer than " + std::to_string(kMaxLineLength)
                                   + " bytes");
        if (!Fill(deadline, resetEnds))
            return false;
    }
}

THttpClient::TAnswer THttpClient::ReadHead()
{
    for (;;) {
        TAnswer answer;
        if (!ReadLine(answer.StatusLine)) {
            if (FBuffer.size() == FBufferPos && !FGotBytes)
                throw TConnectionLost("connection closed before the status line");
            throw THttpAnswerError("connection closed inside the status line");
        }
        const std::string &s = answer.StatusLine;
        const std::size_t blank = s.find(' ');
        if (s.rfind("HTTP/", 0) != 0 || blank == std::string::npos || s.size() < blank + 4
            || !std::isdigit(static_cast<unsigned char>(s[blank + 1]))
            || !std::isdigit(static_cast<unsigned char>(s[blank + 2]))
            || !std::isdigit(static_cast<unsigned char>(s[blank + 3]))
            || (s.size() > blank + 4 && s[blank + 4] != ' '))
            throw THttpAnswerError("malformed status line \"" + s.substr(0, 200) + "\"");
        answer.Status = std::stoi(s.substr(blank + 1, 3));
        std::string line;
        for (std::size_t lines = 0;; ++lines) {
            if (!ReadLine(line))
                throw THttpAnswerError("connection closed inside the headers of \"" + s + "\"");
            if (line.empty())
                break;
            // At most FLimits.MaxHeaderLines (1000) lines: an endless head fails here.
            if (lines == FLimits.MaxHeaderLines)
                throw THttpAnswerError("more than " + std::to_string(FLimits.MaxHeaderLines)
                                       + " header lines in the answer \"" + s + "\"");
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            answer.Headers.emplace_back(trimBlanks(line.substr(0, colon)),
                                        trimBlanks(line.substr(colon + 1)));
        }
        if (answer.Status != 100)
            return answer;
    }
}

THttpClient::TBody THttpClient::ReadBody(const TAnswer &answer, TBodyUse use)
{
    try {
        return ReadBodyBytes(answer, use);
    } catch (...) {
        FSocket.Close();
        rethrowAt(Where());
    }
}

struct THttpClient::TBodyRead
{
    TBodyRead(TBodyUse use, const THttpLimits &limits);
    bool Result() const { return Use == TBodyUse::Result; }

    TBodyUse Use;
    TDeadline Deadline; // none for the result's body
    bool ResetEnds; // a reset ends the data like a close: all bodies but the result's
    std::uint64_t MaxBytes; // kept at most: past it the result fails, another body stops
    TAnswerBody Bytes;
};

THttpClient::TBodyRead::TBodyRead(TBodyUse use, const THttpLimits &limits)
    : Use(use),
      // The result's body is awaited without limit; the others get one deadline in all
      // (limits.BodyDeadline, 4000 ms), and for them a reset ends the data like a close.
      Deadline(use == TBodyUse::Result
                   ? TDeadline {}
                   : TDeadline {std::chrono::steady_clock::now() + limits.BodyDeadline}),
      ResetEnds(use != TBodyUse::Result),
      // At most limits.MaxBodyBytes (256 MiB) kept: past it the result fails and a failure's
      // body is cut. A discarded body costs no memory; its deadline bounds it.
      MaxBytes(use == TBodyUse::Discarded ? ~std::uint64_t(0) : limits.MaxBodyBytes),
      Bytes(use != TBodyUse::Discarded)
{ }

THttpClient::TBody THttpClient::ReadBodyBytes(const TAnswer &answer, TBodyUse use)
{
    const std::string *connection = answer.Header("Connection");
    const std::string *proxyConnection = answer.Header("Proxy-Connection");
    const bool keepAlive = (connection && equalsIgnoringCase(trimBlanks(*connection), "keep-alive"))
        || (proxyConnection && equalsIgnoringCase(trimBlanks(*proxyConnection), "keep-alive"));
    TBodyRead read(use, FLimits);
    bool complete;
    const std::string *encoding = answer.Header("Transfer-Encoding");
    const std::string *length = answer.Header("Content-Length");
    if (answer.Status == 204 || answer.Status == 304 || answer.Status < 200)
        complete = true;
    else if (encoding && lower(*encoding).find("chunked") != std::string::npos)
        complete = ReadChunkedBody(read, answer);
    else if (length)
        complete = ReadSizedBody(read, *length);
    else
        complete = ReadBodyToClose(read);
    if (!complete || !keepAlive || FRequestCut)
        FSocket.Close();
    return TBody {read.Bytes.Take(), complete};
}

bool THttpClient::TakeBodyBytes(TBodyRead &read, std::uint64_t n, bool resetEnds)
{
    while (n > 0) {
        if (FBufferPos == FBuffer.size() && !Fill(read.Deadline, resetEnds))
            return false;
        std::size_t k
            = static_cast<std::size_t>(std::min<std::uint64_t>(n, FBuffer.size() - FBufferPos));
        const std::uint64_t room = read.MaxBytes - read.Bytes.Size();
        if (k > room) {
            if (read.Result())
                throw bodyTooLong(read.MaxBytes);
            k = static_cast<std::size_t>(room);
        }
        read.Bytes.Append(FBuffer.data() + FBufferPos, k);
        FBufferPos += k;
        n -= k;
        if (!read.Result() && read.Bytes.Size() == read.MaxBytes && n > 0)
            return false;
    }
    return true;
}

bool THttpClient::ReadChunkedBody(TBodyRead &read, const TAnswer &answer)
{
    std::string line;
    for (;;) {
        if (!ReadLine(line, read.Deadline, read.ResetEnds))
            return false;
        const std::string size = trimBlanks(line.substr(0, line.find(';')));
        if (size.empty() || size.size() > 15
            || size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw THttpAnswerError("bad chunk size line \"" + line.substr(0, 100) + "\"");
        const std::uint64_t n = std::stoull(size, nullptr, 16);
        if (n == 0)
            break;
        if (read.Result() && n > read.MaxBytes - read.Bytes.Size())
            throw bodyTooLong(read.MaxBytes);
        if (!TakeBodyBytes(read, n, read.ResetEnds)
            || !ReadLine(line, read.Deadline, read.ResetEnds))
            return false;
    }
    // The last chunk has come: the body is whole, and a reset from here on ends only the
    // trailer, which gets as many lines as a head.
    for (std::size_t lines = 0; ReadLine(line, read.Deadline, true); ++lines) {
        if (line.empty())
            return true;
        if (lines == FLimits.MaxHeaderLines)
            throw THttpAnswerError("more than " + std::to_string(FLimits.MaxHeaderLines)
                                   + " header lines in the trailer of \"" + answer.StatusLine
                                   + "\"");
    }
    return false;
}

bool THttpClient::ReadSizedBody(TBodyRead &read, const std::string &contentLength)
{
    std::uint64_t n = 0;
    if (!parseDecimal(trimBlanks(contentLength), n))
        throw THttpAnswerError("bad Content-Length \"" + contentLength.substr(0, 100) + "\"");
    if (n > read.MaxBytes && read.Result())
        throw bodyTooLong(read.MaxBytes);
    const std::uint64_t kept = std::min(n, read.MaxBytes);
    read.Bytes.Expect(kept);
    return TakeBodyBytes(read, kept, read.ResetEnds) && kept == n;
}

bool THttpClient::ReadBodyToClose(TBodyRead &read)
{
    // Whatever comes, up to the bound, until the server closes: a reset ends it as well.
    while (TakeBodyBytes(read, ~std::uint64_t(0), true)) { }
    return false;
}
