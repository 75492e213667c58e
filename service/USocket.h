// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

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

#if defined(_WIN32)
using TNativeSocket = std::uintptr_t; // Winsock's SOCKET
inline constexpr TNativeSocket kNoSocket = ~TNativeSocket(0); // INVALID_SOCKET
#else
using TNativeSocket = int;
inline constexpr TNativeSocket kNoSocket = -1;
#endif

// One TCP connection over IPv4; every socket call of the service client lives in one file
// per system: USocketPosix.cpp (POSIX sockets) and USocketWinsock.cpp (Winsock 2, started
// once per process). The socket is closed when the object goes away and is never inherited
// by a child process. Every failure is a TSocketError.
class TSocket
{
public:
    TSocket() = default;
    ~TSocket() { Close(); }
    TSocket(TSocket &&other) noexcept : FSocket(std::exchange(other.FSocket, kNoSocket)) { }
    TSocket &operator=(TSocket &&other) noexcept
    {
        if (this != &other) {
            Close();
            FSocket = std::exchange(other.FSocket, kNoSocket);
        }
        return *this;
    }
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;

    // Resolves host to IPv4 addresses only and connects to the first that answers, with
    // the system's own connect time-out.
    static TSocket Connect(const std::string &host, int port);
    // Takes over socket, a stream socket connected elsewhere (one end of a socketpair, say).
    static TSocket Adopt(TNativeSocket socket) { return TSocket(socket); }

    bool IsOpen() const { return FSocket != kNoSocket; }
    void Close() noexcept;

    // Sends all size bytes; a peer that has gone away never raises SIGPIPE.
    void SendAll(const char *data, std::size_t size);

    // Waits for data (without limit when timeoutMs < 0; TimedOut after timeoutMs) and reads
    // at most size bytes. Returns the byte count, 0 at the peer's orderly close.
    std::size_t Receive(char *buffer, std::size_t size, int timeoutMs = -1);

private:
    explicit TSocket(TNativeSocket socket) : FSocket(socket) { }
    TNativeSocket FSocket = kNoSocket;
};
