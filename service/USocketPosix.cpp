// SPDX-License-Identifier: MIT
#include "USocket.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::string where(const std::string &host, int port)
{
    return host + ":" + std::to_string(port);
}

// Builds the message as "what: " followed by the system's text for error.
TSocketError systemError(TSocketError::TKind kind, const std::string &what, int error)
{
    return TSocketError(kind, what + ": " + std::strerror(error));
}

// getaddrinfo results freed on every path.
struct TAddrInfo
{
    // Holds the getaddrinfo list so that it is freed whether Connect returns or throws.
    addrinfo *FList = nullptr;
    ~TAddrInfo()
    {
        if (FList)
            freeaddrinfo(FList);
    }
};

} // namespace

// std::exchange sets FSocket to kNoSocket before the close, so the object never holds a closed
// descriptor and a second call does nothing.
void TSocket::Close() noexcept
{
    if (FSocket != kNoSocket)
        ::close(std::exchange(FSocket, kNoSocket));
}

// A failed lookup throws Resolve; when every address has been tried without success it throws
// Connect, with the errno of the last attempt.
TSocket TSocket::Connect(const std::string &host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    TAddrInfo result;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result.FList);
    if (rc != 0)
        throw TSocketError(TSocketError::TKind::Resolve,
                           "cannot resolve " + where(host, port) + ": " + ::gai_strerror(rc));
    int lastErrno = 0;
    for (addrinfo *ai = result.FList; ai; ai = ai->ai_next) {
        // Close-on-exec, so the socket does not pass to a program started by exec. A socket that
        // fails to connect is closed by its destructor before the next address is tried.
        TSocket socket(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
        if (!socket.IsOpen()) {
            lastErrno = errno;
            continue;
        }
        int rcConnect;
        do {
            rcConnect = ::connect(socket.FSocket, ai->ai_addr, ai->ai_addrlen);
        } while (rcConnect != 0 && errno == EINTR);
        if (rcConnect == 0)
            return socket;
        lastErrno = errno;
    }
    throw systemError(TSocketError::TKind::Connect, "cannot connect to " + where(host, port),
                      lastErrno);
}

// send may take fewer bytes than offered, so the loop moves past what went out. MSG_NOSIGNAL makes
// a vanished peer an EPIPE error instead of SIGPIPE; EINTR is retried.
void TSocket::SendAll(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(FSocket, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(TSocketError::TKind::Send, "send failed", errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// With timeoutMs below 0 there is no poll and recv blocks.
std::size_t TSocket::Receive(char *buffer, std::size_t size, int timeoutMs)
{
    if (timeoutMs >= 0) {
        // POLLIN also reports ready at the peer's close, so recv then returns 0 instead of the
        // wait running out.
        pollfd p {FSocket, POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0)
            throw systemError(TSocketError::TKind::Receive, "poll failed", errno);
        if (rc == 0)
            throw TSocketError(TSocketError::TKind::TimedOut,
                               "no data within " + std::to_string(timeoutMs) + " ms");
    }
    for (;;) {
        const ssize_t n = ::recv(FSocket, buffer, size, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        // A reset gets its own kind, so callers can tell a dropped peer from other receive errors.
        if (errno == ECONNRESET)
            throw systemError(TSocketError::TKind::Reset, "receive failed", errno);
        if (errno != EINTR)
            throw systemError(TSocketError::TKind::Receive, "receive failed", errno);
    }
}
