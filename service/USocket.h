// SPDX-License-Identifier: MIT
#pragma once

#include "UFileDescriptor.h"

#include <cstddef>
#include <stdexcept>
#include <string>

// A failure of the socket layer; Kind() tells which step failed, the message says where
// (host:port) and why (the system's error text).
class TSocketError : public std::runtime_error
{
public:
    enum class TKind {
        Resolve, // the host name gave no IPv4 address
        Connect, // no address of the host took the connection
        Send,
        Receive,
        Reset, // the peer reset the connection while a Receive waited for data
        TimedOut, // no data arrived within the time a Receive was given
    };
    TSocketError(TKind kind, const std::string &message) : std::runtime_error(message), FKind(kind)
    { }
    TKind Kind() const { return FKind; }

private:
    TKind FKind = TKind::Receive;
};

// One TCP connection over IPv4; every POSIX socket call of the service client lives in
// USocket.cpp. The descriptor is closed when the object goes away. Every failure is a
// TSocketError.
class TSocket
{
public:
    TSocket() = default;

    // Resolves host to IPv4 addresses only and connects to the first that answers, with
    // the system's own connect time-out.
    static TSocket Connect(const std::string &host, int port);
    // Takes over fd, a stream socket connected elsewhere (one end of a socketpair, say).
    static TSocket Adopt(int fd) { return TSocket(fd); }

    bool IsOpen() const { return FFd.IsOpen(); }
    void Close() { FFd.Reset(); }

    // Sends all size bytes; a peer that has gone away never raises SIGPIPE.
    void SendAll(const char *data, std::size_t size);

    // Waits for data (without limit when timeoutMs < 0; TimedOut after timeoutMs) and reads
    // at most size bytes. Returns the byte count, 0 at the peer's orderly close.
    std::size_t Receive(char *buffer, std::size_t size, int timeoutMs = -1);

private:
    explicit TSocket(int fd) : FFd(fd) { }
    TFileDescriptor FFd;
};
