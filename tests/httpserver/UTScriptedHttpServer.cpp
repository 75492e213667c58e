// SPDX-License-Identifier: MIT
#include "UTScriptedHttpServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The few socket calls that differ between POSIX sockets and Winsock.
#if defined(_WIN32)
constexpr int kNoSignal = 0; // Windows raises no signal for a peer that has gone
// Both directions at once: stop() uses it so that a connection thread blocked in recv() or send()
// returns, while that thread stays the one that closes the socket.
constexpr int kShutBoth = SD_BOTH;
// Winsock needs this before any socket call, and start() calls it every time. The result is not
// used, so a failure shows up as newSocket() failing in start().
void startSockets()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}
TServerSocket newSocket()
{
    // Not inherited: a program the test starts must not hold the server's connections.
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}
bool isSocket(TServerSocket s)
{
    return s != INVALID_SOCKET;
}
// A socket from accept() can be inherited by child processes, so the flag is cleared right after.
// This matches SOCK_CLOEXEC in the POSIX accept4() below.
TServerSocket acceptConnection(TServerSocket listener)
{
    const SOCKET s = ::accept(listener, nullptr, nullptr);
    if (s != INVALID_SOCKET)
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return s;
}
void closeSocket(TServerSocket s)
{
    ::closesocket(s);
}
// Waits up to timeoutMs for s to become readable; -1 waits without limit. A listening socket
// counts as readable once a connection is pending. Returns the number of ready sockets, 0 on
// timeout, or a negative value on error.
int pollOne(TServerSocket s, int timeoutMs)
{
    WSAPOLLFD p {s, POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, timeoutMs);
}
std::string lastSocketError()
{
    return "error " + std::to_string(WSAGetLastError());
}
#else
// Without this flag, send() to a peer that has closed would raise SIGPIPE and end the test
// process; with it, send() fails and sendAll() reports false.
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
void startSockets() { }
TServerSocket newSocket()
{
    // Closed across exec, the POSIX counterpart of the Windows no-inherit flag.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
bool isSocket(TServerSocket s)
{
    return s >= 0;
}
TServerSocket acceptConnection(TServerSocket listener)
{
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
void closeSocket(TServerSocket s)
{
    ::close(s);
}
int pollOne(TServerSocket s, int timeoutMs)
{
    pollfd p {s, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs);
}
std::string lastSocketError()
{
    return std::strerror(errno);
}
#endif

// ASCII lower-casing, byte by byte. The cast to unsigned char keeps tolower defined for bytes
// above 127.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The value of the head's first header of that (lower-case) name, lower case; empty if none.
std::string headerValue(const std::string &head, const std::string &name)
{
    // Skips the request line. Every head passed in holds a CRLF, because readRequest cuts heads at
    // the blank line.
    std::size_t lineStart = head.find("\r\n") + 2;
    while (lineStart < head.size()) {
        const std::size_t lineEnd = head.find("\r\n", lineStart);
        // Example: "Content-Length: 12" becomes "content-length: 12", matches the name
        // "content-length" and yields " 12", leading blank included. The empty line before the
        // blank line's end matches nothing, and the loop then runs past the head's end.
        const std::string line = lower(head.substr(lineStart, lineEnd - lineStart));
        // A starts-with test: rfind anchored at 0 can only match at the start. The ':' is part of
        // the pattern, so a longer header name that begins the same way does not match.
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(name.size() + 1);
        if (lineEnd == std::string::npos)
            break;
        lineStart = lineEnd + 2;
    }
    return {};
}

std::uint64_t contentLength(const std::string &head)
{
    // A malformed length counts as none, so a client under test cannot kill the server.
    const std::string value = headerValue(head, "content-length");
    // Example: " 12" gives 12, because the blank is skipped and strtoull reads the digits from
    // there. A value with no digit, or a missing header, gives 0, and the request is then read as
    // having no body.
    const std::size_t digits = value.find_first_of("0123456789");
    return digits == std::string::npos ? 0 : std::strtoull(value.c_str() + digits, nullptr, 10);
}

// The request target's path: what stands between the method and the version, up to '?'.
std::string pathOf(const std::string &head)
{
    // Example: "GET /a/b?x=1 HTTP/1.1" starts after the first blank and ends at '?', giving
    // "/a/b". With no blank at all the path is empty, which matches only a route registered for
    // "".
    const std::size_t start = head.find(' ');
    if (start == std::string::npos)
        return {};
    const std::size_t end = head.find_first_of(" ?\r", start + 1);
    return head.substr(start + 1, end - start - 1);
}

// Sends in chunks of at most 1 MiB so that the length fits the int that Winsock's send() takes. It
// loops because send() may take fewer bytes than offered. It returns false as soon as a send fails
// or sends nothing, for example after the peer closed or after stop() shut the socket down.
bool sendAll(TServerSocket fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const int n = static_cast<int>(
            ::send(fd, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), kNoSignal));
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

TScriptedHttpServer::~TScriptedHttpServer()
{
    stop();
}

// Resetting m_next makes the next unrouted request take the new script's first answer. Answers
// already taken from the old script are not given back.
void TScriptedHttpServer::script(std::vector<TScriptedAnswer> answers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::move(answers);
    m_next = 0;
}

// A second call for the same path replaces the earlier answer. Routes are looked up before the
// script and are never used up.
void TScriptedHttpServer::route(const std::string &path, TScriptedAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = std::move(answer);
}

void TScriptedHttpServer::recordBodies(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordBodies = on;
}

// m_released stays true from then on, so a Held answer that arrives later goes out at once. The
// notify comes after the lock is released.
void TScriptedHttpServer::releaseHeld()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    m_stateChanged.notify_all();
}

// Before start(), m_port is 0.
std::string TScriptedHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

void TScriptedHttpServer::start()
{
    startSockets();
    m_listenFd = newSocket();
    if (!isSocket(m_listenFd))
        throw std::runtime_error("socket failed: " + lastSocketError());
    // Set before bind, so that when bind or listen throws, stop() and the destructor still close
    // the socket.
    m_listening = true;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() reads back which one it chose.
    address.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 16) != 0)
        throw std::runtime_error("bind/listen failed: " + lastSocketError());
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The accept thread starts only after m_port is set, so port() is valid once start() returns.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// The order matters. First set m_stopping and wake every wait on m_stateChanged. Then wake the
// accept loop and join it, so no new connection thread can appear. Then shut down the open
// connections and join their threads. The listening socket is closed last.
void TScriptedHttpServer::stop()
{
    // Makes a second call harmless, such as an explicit stop() followed by the destructor.
    if (!m_listening)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so that a thread waiting on m_stateChanged cannot check its
        // predicate, miss the change and then block for good.
        m_stopping = true;
    }
    m_stateChanged.notify_all();
    // A connection of its own wakes the accept loop, which then sees the stop.
    const TServerSocket wake = newSocket();
    if (isSocket(wake)) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        // What matters is the accept loop waking, not what connect reports here.
        (void)::connect(wake, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (isSocket(wake))
        closeSocket(wake);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // shutdown() rather than close(): a blocked recv() returns 0 and a send() fails, and each
        // connection thread still closes its own fd in serve().
        for (const TServerSocket fd : m_connectionFds)
            ::shutdown(fd, kShutBoth);
    }
    // No lock is needed for m_connectionThreads here: the accept thread, the only other code that
    // writes to it, has already been joined.
    for (std::thread &t : m_connectionThreads)
        t.join();
    m_connectionThreads.clear();
    closeSocket(m_listenFd);
    m_listening = false;
}

void TScriptedHttpServer::acceptLoop()
{
    for (;;) {
        // A failure other than an interrupted call ends the loop; an interrupted call tries again.
        if (pollOne(m_listenFd, -1) < 0 && errno != EINTR)
            return;
        // Checked after every wake, so the connection that stop() opens ends the loop without
        // being accepted or served.
        if (m_stopping)
            return;
        const TServerSocket fd = acceptConnection(m_listenFd);
        // A failed accept, such as a connection reset while it was still pending, is skipped.
        if (!isSocket(fd))
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connectionFds.push_back(fd);
        // Connections are numbered from 0 in order of acceptance. The same counter is what
        // connectionCount() reports.
        const int connection = m_connections++;
        // The fd is listed before its thread starts, so stop() can always find it; serve() removes
        // it again when it ends.
        m_connectionThreads.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

// Serves requests one after another on one connection until the script runs out, the answer's
// After ends it, a send fails or stop() is called. Only this function closes fd.
void TScriptedHttpServer::serve(TServerSocket fd, int connection)
{
    std::string data; // received beyond the requests read so far
    bool reset = false;
    while (!m_stopping) {
        std::unique_ptr<TScriptedAnswer> early;
        const TRecordedRequest request = readRequest(fd, connection, data, early);
        // A request that is incomplete and has no bytes means the peer closed cleanly before
        // starting a new request. A partial request is recorded below, so tests can see it.
        if (!early && !request.Complete && request.Bytes.empty())
            break; // closed between two requests
        TScriptedAnswer answer;
        bool answered = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
            if (early) {
                answer = *early;
                answered = true;
            } else {
                // An incomplete request is recorded but gets no answer, and the connection is then
                // closed.
                answered = request.Complete && chooseAnswer(request, answer);
            }
        }
        // With no answer left, closing the connection is the answer. A CutAfter answer also ends
        // the connection, whatever its After says.
        if (!answered || !sendAnswer(fd, answer) || answer.CutAfter != std::string::npos)
            break;
        if (answer.After == TScriptedAnswer::TAfter::Stall) {
            stall(fd);
            break;
        }
        // Kept for the close below, where it selects the RST.
        reset = answer.After == TScriptedAnswer::TAfter::Reset;
        // The rest of an unread body would be taken for the next request.
        if (answer.After == TScriptedAnswer::TAfter::Close || reset || early)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // acceptLoop added fd before this thread started, so find() always finds it.
        m_connectionFds.erase(std::find(m_connectionFds.begin(), m_connectionFds.end(), fd));
    }
    if (reset) {
        // A zero linger time makes close() send an RST rather than the orderly end.
        const linger abort {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort),
                     sizeof abort);
    }
    closeSocket(fd);
}

// Makes one recv() of up to 64 KiB and appends it to data. Returns false when the peer closes (0)
// or on an error, including the recv() that stop()'s shutdown unblocks.
bool TScriptedHttpServer::receiveMore(TServerSocket fd, std::string &data)
{
    char buffer[65536];
    const int n = static_cast<int>(::recv(fd, buffer, sizeof buffer, 0));
    if (n <= 0)
        return false;
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
}

TRecordedRequest TScriptedHttpServer::readRequest(TServerSocket fd, int connection,
                                                  std::string &data,
                                                  std::unique_ptr<TScriptedAnswer> &early)
{
    TRecordedRequest request;
    request.Connection = connection;
    request.Complete = false;
    std::size_t headEnd;
    // Reads until the blank line that ends the head. Bytes that arrived after that line stay in
    // data, for the body or the next request.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        // The peer closed before the head was complete. Whatever arrived is recorded as
        // incomplete; empty Bytes tells serve() that the close came between two requests.
        if (!receiveMore(fd, data)) {
            request.Bytes = std::move(data);
            data.clear();
            return request;
        }
    }
    // Example: data "GET / HTTP/1.1\r\n\r\nABC" gives headEnd 14. Bytes takes the first 18 bytes
    // and data keeps "ABC".
    request.Bytes = data.substr(0, headEnd + 4);
    data.erase(0, headEnd + 4);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looks at the answer without taking it. A script answer is used up here only when it goes
        // out before the body; otherwise serve() takes one once the body has been read.
        const TScriptedAnswer *next = nextAnswer(request);
        if (next && next->BeforeBody) {
            early = std::make_unique<TScriptedAnswer>();
            // Complete stays false, so serve() records only the head and sends early instead of
            // choosing an answer.
            chooseAnswer(request, *early);
            return request;
        }
    }
    // Sent only when the head asks for it. The result of this send is not checked; if the peer has
    // gone, the body read below notices.
    if (headerValue(request.Bytes, "expect").find("100-continue") != std::string::npos) {
        const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
        sendAll(fd, interim.data(), interim.size());
    }
    bool record;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Read once per request, so a change made while a body is arriving cannot split one
        // request's record.
        record = m_recordBodies;
    }
    const std::uint64_t length = contentLength(request.Bytes);
    // Body bytes are counted even when they are not kept, so BodyLength always holds the number
    // received. Bytes past the length stay in data as the start of the next request.
    while (request.BodyLength < length) {
        if (data.empty() && !receiveMore(fd, data))
            return request;
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(data.size(), length - request.BodyLength));
        if (record)
            request.Bytes.append(data, 0, n);
        request.BodyLength += n;
        data.erase(0, n);
    }
    request.Complete = true;
    return request;
}

// The caller holds m_mutex. Routes come first, then the script entry at m_next.
const TScriptedAnswer *TScriptedHttpServer::nextAnswer(const TRecordedRequest &request) const
{
    const auto routed = m_routes.find(pathOf(request.Bytes));
    if (routed != m_routes.end())
        return &routed->second;
    return m_next < m_script.size() ? &m_script[m_next] : nullptr;
}

// The caller holds m_mutex. A routed answer is copied and never used up; only script answers move
// m_next forward. Returns false once the script is used up.
bool TScriptedHttpServer::chooseAnswer(const TRecordedRequest &request, TScriptedAnswer &answer)
{
    const auto routed = m_routes.find(pathOf(request.Bytes));
    if (routed != m_routes.end()) {
        answer = routed->second;
        return true;
    }
    if (m_next >= m_script.size())
        return false;
    answer = m_script[m_next++];
    return true;
}

bool TScriptedHttpServer::sendAnswer(TServerSocket fd, const TScriptedAnswer &answer)
{
    // The predicate also covers a releaseHeld() that happened before this wait started.
    if (answer.Held) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stateChanged.wait(lock, [this] { return m_released || m_stopping; });
        if (m_stopping)
            return false;
    }
    // The default CutAfter of npos keeps every byte; CutAfter 5 on 100 bytes sends 5.
    const std::size_t total = std::min(answer.CutAfter, answer.Bytes.size());
    const bool drip = answer.DripMs > 0;
    // Without drip, the whole answer is one piece. DripPiece 0 is taken as 1, so every pass of the
    // loop makes progress.
    const std::size_t piece = drip ? std::max<std::size_t>(1, answer.DripPiece) : total;
    std::size_t sent = 0;
    while (sent < total) {
        if (sent > 0 && drip) {
            // A pause that the server's stop cuts short.
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stateChanged.wait_for(lock, std::chrono::milliseconds(answer.DripMs),
                                        [this] { return m_stopping.load(); }))
                return false;
        }
        // Example: 10 bytes with DripAfter 4, DripPiece 3 and DripMs 20 go out as 4 at once, then
        // 3 and 3, each after a 20 ms pause.
        const std::size_t n = drip && sent < answer.DripAfter
            ? std::min(answer.DripAfter, total) - sent
            : std::min(piece, total - sent);
        if (!sendAll(fd, answer.Bytes.data() + sent, n))
            return false;
        sent += n;
        // Lets stop() end a long answer between two pieces.
        if (m_stopping)
            return false;
    }
    return true;
}

// Polls every 50 ms, so a stop is seen within that time. Data that arrives is read and dropped,
// and a recv() of 0 or less ends the stall.
void TScriptedHttpServer::stall(TServerSocket fd)
{
    // Whatever the peer sends meanwhile is ignored; its close or the server's stop ends it.
    char buffer[4096];
    while (!m_stopping) {
        if (pollOne(fd, 50) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

// A copy made under the lock, so callers can go through it while connections keep adding requests.
std::vector<TRecordedRequest> TScriptedHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> TScriptedHttpServer::requestBytes() const
{
    std::vector<std::string> bytes;
    for (const TRecordedRequest &r : requests())
        bytes.push_back(r.Bytes);
    return bytes;
}

// Counts every connection accepted so far, closed ones included. stop()'s wake-up connection is
// never accepted and never counted.
int TScriptedHttpServer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

// Example: answer(404, "Not Found", {}, "no") gives "HTTP/1.1 404 Not Found\r\nContent-Length:
// 2\r\n\r\nno".
std::string TScriptedHttpServer::answer(int status, const std::string &reason,
                                        const std::vector<std::string> &headers,
                                        const std::string &body, bool withLength)
{
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const std::string &h : headers)
        bytes += h + "\r\n";
    if (withLength)
        bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    bytes += "\r\n" + body;
    return bytes;
}
