// SPDX-License-Identifier: MIT
#include "USocket.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Formats host and port as "host:port" for error texts.
std::string where(const std::string &host, int port)
{
    return host + ":" + std::to_string(port);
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

TSocket::~TSocket()
{
    Close();
}

// Leaves other at -1, so its destructor closes nothing.
TSocket::TSocket(TSocket &&other) noexcept : FFd(std::exchange(other.FFd, -1)) { }

TSocket &TSocket::operator=(TSocket &&other) noexcept
{
    // Without this guard, a self-move would close the descriptor and then take -1 from itself.
    if (this != &other) {
        Close();
        FFd = std::exchange(other.FFd, -1);
    }
    return *this;
}

void TSocket::Close()
{
    // Resets FFd after closing, so a second Close or the destructor does nothing.
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

// Resolves to IPv4 TCP addresses only and tries them in order; the first that connects is
// returned. A socket that fails is closed by its destructor before the next address is tried.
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
        throw std::runtime_error("cannot resolve " + where(host, port) + ": " + ::gai_strerror(rc));
    int lastErrno = 0;
    for (addrinfo *ai = result.FList; ai; ai = ai->ai_next) {
        // SOCK_CLOEXEC keeps the descriptor from passing to a program started by exec.
        TSocket socket(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
        if (!socket.IsOpen()) {
            lastErrno = errno;
            continue;
        }
        int rcConnect;
        do {
            rcConnect = ::connect(socket.FFd, ai->ai_addr, ai->ai_addrlen);
        } while (rcConnect != 0 && errno == EINTR);
        if (rcConnect == 0)
            return socket;
        // Only the errno of the last address tried reaches the error text.
        lastErrno = errno;
    }
    throw std::runtime_error("cannot connect to " + where(host, port) + ": "
                             + std::strerror(lastErrno));
}

// send may take fewer bytes than offered, so the loop moves past what went out. MSG_NOSIGNAL turns
// a vanished peer into an EPIPE error instead of SIGPIPE.
void TSocket::SendAll(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(FFd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// With timeoutMs below 0 there is no poll and recv blocks. When poll sees no data in time, the
// result is kTimedOut; 0 means the peer closed.
long TSocket::Receive(char *buffer, std::size_t size, int timeoutMs)
{
    if (timeoutMs >= 0) {
        pollfd p {FFd, POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0)
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        if (rc == 0)
            return kTimedOut;
    }
    for (;;) {
        const ssize_t n = ::recv(FFd, buffer, size, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            throw std::runtime_error(std::string("receive failed: ") + std::strerror(errno));
    }
}
