// SPDX-License-Identifier: MIT
#include "TSinkServer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Loops until every byte is sent, giving up without a word on an error or a zero-byte send;
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void sendAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string lower(std::string s)
{
    // Each byte goes through unsigned char, so bytes above 127 never reach tolower as negative
    // values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

TSinkServer::TSinkServer()
{
    // The zeroed address leaves port 0, so the kernel picks a free port, read back by getsockname
    // below.
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr *>(&address), sizeof address)
        || ::listen(FListenFd, 8))
        throw std::runtime_error("sink: cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(FListenFd, reinterpret_cast<sockaddr *>(&address), &length);
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
}

TSinkServer::~TSinkServer()
{
    // Serve checks this flag after each poll, whose 100 ms timeout bounds how long join waits.
    FStopping = true;
    FThread.join();
    ::close(FListenFd);
}

void TSinkServer::Serve()
{
    while (!FStopping) {
        pollfd p {FListenFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // Connections are served one at a time on this thread; others wait in the backlog of
            // 8.
            Handle(fd);
            ::close(fd);
        }
    }
}

void TSinkServer::Handle(int fd)
{
    std::vector<char> buffer(1 << 20);
    std::string head;
    std::size_t headEnd;
    // Reads until the blank line; head may already hold the start of the body past headEnd.
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer.data(), 65536, 0);
        if (n <= 0)
            return;
        head.append(buffer.data(), static_cast<std::size_t>(n));
    }
    const std::string lowered = lower(head.substr(0, headEnd + 2));
    std::uint64_t length = 0;
    if (const std::size_t at = lowered.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::stoull(lowered.substr(at + 17));
    if (lowered.find("\r\nexpect: 100-continue") != std::string::npos)
        sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    // Body bytes that came with the head count already: a 300-byte head with the blank line at 200
    // gives 96.
    std::uint64_t received = head.size() - headEnd - 4;
    while (received < length) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // A peer that closes early leaves FLastBody as it was.
        if (n <= 0)
            return;
        received += static_cast<std::uint64_t>(n);
    }
    FLastBody = received;
    const std::string page = "<a href=\"../analizado_ifr.asp?id=1\">resultado</a>\n";
    sendAll(fd,
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(page.size())
                + "\r\n\r\n" + page);
}
