// SPDX-License-Identifier: MIT
// closing-upstream: an HTTP "instance" that reads each request's head, writes its first line
// to standard output, and closes the connection without answering, as an instance would
// that fails half way through a request. It prints "port N" first, listens on 127.0.0.1
// only, and ends by itself after its lifetime (seconds, the argument; 120 at most).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int maxLifetimeSeconds = 120;
constexpr std::size_t maxHeadBytes = std::size_t(64) * 1024;

// Reads until the blank line that ends a request's head, the peer's close, or the limit.
std::string readHead(int fd)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < maxHeadBytes) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        head.append(buffer, std::size_t(got));
    }
    return head;
}

} // namespace

int main(int argc, char **argv)
{
    const int lifetime = argc > 1 ? std::atoi(argv[1]) : 0;
    if (lifetime <= 0 || lifetime > maxLifetimeSeconds) {
        std::fprintf(stderr, "usage: closing-upstream SECONDS (1 to %d)\n", maxLifetimeSeconds);
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || listen(listener, 16) != 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("closing-upstream: listen");
        return 1;
    }
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (std::chrono::steady_clock::now() < end) {
        pollfd entry {listener, POLLIN, 0};
        if (poll(&entry, 1, 200) <= 0)
            continue;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        timeval patience {5, 0}; // a peer that stops half way through its head
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        const std::string head = readHead(fd);
        std::printf("%s\n", head.substr(0, head.find("\r\n")).c_str());
        std::fflush(stdout);
        close(fd);
    }
    close(listener);
    return 0;
}
