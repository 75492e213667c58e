// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// One TCP connection over IPv4; every POSIX socket call of the service client lives in
// USocket.cpp. The descriptor is closed when the object goes away.
class TSocket
{
public:
    TSocket() = default;
    ~TSocket();
    TSocket(TSocket &&other) noexcept;
    TSocket &operator=(TSocket &&other) noexcept;
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;

    // Resolves host to IPv4 addresses only and connects to the first that answers, with
    // the system's own connect time-out. Throws std::runtime_error naming host:port.
    static TSocket Connect(const std::string &host, int port);

    bool IsOpen() const { return FFd >= 0; }
    void Close();

    // Sends all size bytes or throws; a peer that has gone away never raises SIGPIPE.
    void SendAll(const char *data, std::size_t size);

    // Outcome of one Receive: bytes (> 0), the peer's orderly close (0) or a time-out.
    static constexpr long kTimedOut = -1;
    // Waits for data (without limit when timeoutMs < 0) and reads at most size bytes.
    // Returns the byte count, 0 at the peer's close, kTimedOut; throws on a socket error.
    long Receive(char *buffer, std::size_t size, int timeoutMs = -1);

private:
    explicit TSocket(int fd) : FFd(fd) { }
    int FFd = -1;
};
