// SPDX-License-Identifier: MIT
#include "UTHttpClient.h"

#include "UTCookieJar.h"
#include "UTMultipartBody.h"
#include "UUrl.h"

#include <cctype>
#include <ctime>

namespace {

// Thrown when a connection ends before the first byte of an answer: on a reused connection
// that is the server having closed it meanwhile, and the request is sent once more.
struct TConnectionLost : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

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

bool parseDecimal(const std::string &text, unsigned long long &value)
{
    if (text.empty() || text.size() > 18
        || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return true;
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

std::string THttpClient::Post(const std::string &url, const TMultipartBody &body)
{
    TCookieJar cookies;
    std::string current = url;
    bool post = true;
    for (int request = 1; request <= kMaxRequests; ++request) {
        TUrl address;
        try {
            address = ParseUrl(current);
        } catch (const std::invalid_argument &e) {
            throw std::runtime_error(e.what());
        }
        if (address.Scheme == "https")
            throw std::runtime_error("https is not supported (no TLS): " + current);
        if (address.Scheme != "http")
            throw std::runtime_error("unsupported scheme \"" + address.Scheme + "\": " + current);

        std::string head = (post ? "POST " : "GET ") + address.Target + " HTTP/1.0\r\n";
        head += "Connection: keep-alive\r\n";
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
        head += "\r\n";

        const TAnswer answer = Exchange(address.Host, address.Port, head, post ? &body : nullptr);
        for (const auto &h : answer.Headers)
            if (equalsIgnoringCase(h.first, "Set-Cookie")
                || equalsIgnoringCase(h.first, "Set-Cookie2"))
                cookies.Store(h.second, address.Host, pathOf(address.Target), std::time(nullptr));

        const std::string *location = answer.Header("Location");
        const bool redirect
            = (answer.Status >= 300 && answer.Status < 400 && answer.Status != 304) || location;
        const bool success = answer.Status >= 200 && answer.Status < 300;
        if (redirect) {
            if (request == kMaxRequests) {
                FSocket.Close();
                return {};
            }
            const TBody discarded = ReadBody(answer, kRedirectPieceWaitMs);
            if (!discarded.Complete)
                FSocket.Close();
            if (!location)
                throw THttpProtocolError(Where() + " answered \"" + answer.StatusLine
                                             + "\" without a Location to follow",
                                         answer.Status, answer.StatusLine, discarded.Bytes);
            current = ResolveReference(current, PercentEncodeUnsafeBytes(*location));
            if (answer.Status == 302 || answer.Status == 303)
                post = false;
            continue;
        }
        if (success)
            return ReadBody(answer, -1).Bytes;
        // The failing answer's body is kept for the exception, but a server that neither
        // ends nor closes it must not hold the worker for ever.
        const TBody failed = ReadBody(answer, kRedirectPieceWaitMs);
        FSocket.Close();
        throw THttpProtocolError(Where() + " answered \"" + answer.StatusLine + "\"", answer.Status,
                                 answer.StatusLine, failed.Bytes);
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
            FSocket = TSocket::Connect(host, port);
        }
        FBuffer.clear();
        FBufferPos = 0;
        FGotBytes = false;
        try {
            Send(head, body);
            return ReadHead();
        } catch (const TConnectionLost &e) {
            if (!reuse || attempt > 0 || FGotBytes) {
                FSocket.Close();
                throw std::runtime_error(Where() + ": " + e.what());
            }
        } catch (const std::runtime_error &e) {
            FSocket.Close();
            throw std::runtime_error(Where() + ": " + e.what());
        }
    }
}

void THttpClient::Send(const std::string &head, const TMultipartBody *body)
{
    try {
        FSocket.SendAll(head.data(), head.size());
        if (!body)
            return;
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
                break;
            FSocket.SendAll(batch.data(), filled);
        }
    } catch (const TSocketError &e) {
        // A send that fails on a kept connection means the server has closed it; a
        // failing read of the track file is no socket error and passes as it is.
        throw TConnectionLost(e.what());
    }
}

bool THttpClient::Fill(int timeoutMs)
{
    if (FBufferPos > 0 && FBufferPos == FBuffer.size()) {
        FBuffer.clear();
        FBufferPos = 0;
    } else if (FBufferPos > 65536) {
        FBuffer.erase(0, FBufferPos);
        FBufferPos = 0;
    }
    char piece[32768];
    std::size_t n;
    try {
        n = FSocket.Receive(piece, sizeof piece, timeoutMs);
    } catch (const TSocketError &e) {
        // Only redirect and failure bodies are read with a time-out: data that pauses
        // longer ends them like the server's close.
        if (e.Kind() == TSocketError::TKind::TimedOut)
            return false;
        if (!FGotBytes)
            throw TConnectionLost(e.what());
        throw;
    }
    if (n == 0)
        return false;
    FGotBytes = true;
    FBuffer.append(piece, static_cast<std::size_t>(n));
    return true;
}

bool THttpClient::ReadLine(std::string &line, int timeoutMs)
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
                throw std::runtime_error("answer line longer than " + std::to_string(kMaxLineLength)
                                         + " bytes");
            return true;
        }
        scanned = FBuffer.size() - FBufferPos;
        // Room for a full-length line and its CR before the LF arrives.
        if (scanned > kMaxLineLength + 1)
            throw std::runtime_error("answer line longer than " + std::to_string(kMaxLineLength)
                                     + " bytes");
        if (!Fill(timeoutMs))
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
            throw std::runtime_error("connection closed inside the status line");
        }
        const std::string &s = answer.StatusLine;
        const std::size_t blank = s.find(' ');
        if (s.rfind("HTTP/", 0) != 0 || blank == std::string::npos || s.size() < blank + 4
            || !std::isdigit(static_cast<unsigned char>(s[blank + 1]))
            || !std::isdigit(static_cast<unsigned char>(s[blank + 2]))
            || !std::isdigit(static_cast<unsigned char>(s[blank + 3]))
            || (s.size() > blank + 4 && s[blank + 4] != ' '))
            throw std::runtime_error("malformed status line \"" + s.substr(0, 200) + "\"");
        answer.Status = std::stoi(s.substr(blank + 1, 3));
        std::string line;
        for (;;) {
            if (!ReadLine(line))
                throw std::runtime_error("connection closed inside the headers of \"" + s + "\"");
            if (line.empty())
                break;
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

THttpClient::TBody THttpClient::ReadBody(const TAnswer &answer, int timeoutMs)
{
    try {
        return ReadBodyBytes(answer, timeoutMs);
    } catch (const std::runtime_error &e) {
        FSocket.Close();
        throw std::runtime_error(Where() + ": " + e.what());
    }
}

THttpClient::TBody THttpClient::ReadBodyBytes(const TAnswer &answer, int timeoutMs)
{
    TBody body;
    const std::string *connection = answer.Header("Connection");
    const std::string *proxyConnection = answer.Header("Proxy-Connection");
    const bool keepAlive = (connection && equalsIgnoringCase(trimBlanks(*connection), "keep-alive"))
        || (proxyConnection && equalsIgnoringCase(trimBlanks(*proxyConnection), "keep-alive"));
    auto finish = [&](bool complete) {
        body.Complete = complete;
        if (!complete || !keepAlive)
            FSocket.Close();
        return body;
    };
    // Takes up to n buffered bytes, filling as needed; false when the data ended first.
    auto take = [&](unsigned long long n) {
        while (n > 0) {
            if (FBufferPos == FBuffer.size() && !Fill(timeoutMs))
                return false;
            const std::size_t k = static_cast<std::size_t>(
                std::min<unsigned long long>(n, FBuffer.size() - FBufferPos));
            body.Bytes.append(FBuffer, FBufferPos, k);
            FBufferPos += k;
            n -= k;
        }
        return true;
    };

    if (answer.Status == 204 || answer.Status == 304 || answer.Status < 200)
        return finish(true);
    const std::string *encoding = answer.Header("Transfer-Encoding");
    if (encoding && lower(*encoding).find("chunked") != std::string::npos) {
        std::string line;
        for (;;) {
            if (!ReadLine(line, timeoutMs))
                return finish(false);
            const std::string size = trimBlanks(line.substr(0, line.find(';')));
            if (size.empty() || size.size() > 15
                || size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                throw std::runtime_error("bad chunk size line \"" + line.substr(0, 100) + "\"");
            const unsigned long long n = std::stoull(size, nullptr, 16);
            if (n == 0)
                break;
            if (!take(n) || !ReadLine(line, timeoutMs))
                return finish(false);
        }
        while (ReadLine(line, timeoutMs))
            if (line.empty())
                return finish(true); // end of the trailer
        return finish(false);
    }
    if (const std::string *length = answer.Header("Content-Length")) {
        unsigned long long n = 0;
        if (!parseDecimal(trimBlanks(*length), n))
            throw std::runtime_error("bad Content-Length \"" + length->substr(0, 100) + "\"");
        return finish(take(n));
    }
    while (take(~0ULL)) { }
    return finish(false); // read to the close
}
