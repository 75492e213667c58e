// SPDX-License-Identifier: MIT
// TSocket over Winsock 2: the same contract as USocketPosix.cpp.
#include "USocket.h"

#include "UWindowsText.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

std::string where(const std::string &host, int port)
{
    return host + ":" + std::to_string(port);
}

// Winsock and getaddrinfo failures both arrive as Windows error codes, which SystemErrorText turns
// into the message after "what: ".
TSocketError systemError(TSocketError::TKind kind, const std::string &what, int code)
{
    return TSocketError(kind, what + ": " + SystemErrorText(static_cast<unsigned long>(code)));
}

// Winsock is started once per process, before the first socket, and left running until the
// process ends: a socket may be in use in any thread until then.
void startWinsock()
{
    // If WSAStartup fails, the exception passes through call_once, which leaves the flag unset;
    // the next Connect then tries to start Winsock again.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        // Asks for Winsock version 2.2.
        const int rc = WSAStartup(MAKEWORD(2, 2), &data);
        if (rc != 0)
            throw systemError(TSocketError::TKind::Connect, "cannot start Winsock", rc);
    });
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

// The handle is taken out before closesocket, so a second call does nothing. The cast is needed
// because TNativeSocket is an integer of pointer size.
void TSocket::Close() noexcept
{
    if (FSocket != kNoSocket)
        closesocket(static_cast<SOCKET>(std::exchange(FSocket, kNoSocket)));
}

// Winsock is started first, because getaddrinfo needs it. A failed lookup throws Resolve; when
// every address has been tried without success it throws Connect, with the last address's error.
TSocket TSocket::Connect(const std::string &host, int port)
{
    startWinsock();
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    TAddrInfo result;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &result.FList);
    if (rc != 0)
        throw systemError(TSocketError::TKind::Resolve, "cannot resolve " + where(host, port), rc);
    int lastError = 0;
    for (addrinfo *ai = result.FList; ai; ai = ai->ai_next) {
        // Not inherited: a child process must not keep the connection open.
        TSocket socket(WSASocketW(ai->ai_family, ai->ai_socktype, ai->ai_protocol, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
        // A socket that could not be made is skipped, and its error is kept in case no address
        // connects.
        if (!socket.IsOpen()) {
            lastError = WSAGetLastError();
            continue;
        }
        // connect is not retried here; its error is kept and the next address is tried.
        if (connect(static_cast<SOCKET>(socket.FSocket), ai->ai_addr,
                    static_cast<int>(ai->ai_addrlen))
            == 0)
            return socket;
        lastError = WSAGetLastError();
    }
    throw systemError(TSocketError::TKind::Connect, "cannot connect to " + where(host, port),
                      lastError);
}

void TSocket::SendAll(const char *data, std::size_t size)
{
    // Windows raises no signal for a peer that has gone: the send fails, that is all.
    while (size > 0) {
        // send takes an int length, so each call is given at most 1 GiB: 3 GiB goes out in three
        // calls or more.
        const int piece = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
        const int n = send(static_cast<SOCKET>(FSocket), data, piece, 0);
        if (n == SOCKET_ERROR) {
            const int code = WSAGetLastError();
            // An interrupted send is tried again with the same piece.
            if (code == WSAEINTR)
                continue;
            throw systemError(TSocketError::TKind::Send, "send failed", code);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::size_t TSocket::Receive(char *buffer, std::size_t size, int timeoutMs)
{
    if (timeoutMs >= 0) {
        // POLLRDNORM asks for readable normal data, as POLLIN does in the POSIX version.
        WSAPOLLFD p {static_cast<SOCKET>(FSocket), POLLRDNORM, 0};
        const int rc = WSAPoll(&p, 1, timeoutMs);
        if (rc == SOCKET_ERROR)
            throw systemError(TSocketError::TKind::Receive, "poll failed", WSAGetLastError());
        if (rc == 0)
            throw TSocketError(TSocketError::TKind::TimedOut,
                               "no data within " + std::to_string(timeoutMs) + " ms");
    }
    // recv also takes an int length, so a larger buffer receives at most 1 GiB per call.
    const int piece = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    for (;;) {
        const int n = recv(static_cast<SOCKET>(FSocket), buffer, piece, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        const int code = WSAGetLastError();
        // Both a reset and an aborted connection are reported as Reset.
        if (code == WSAECONNRESET || code == WSAECONNABORTED)
            throw systemError(TSocketError::TKind::Reset, "receive failed", code);
        if (code != WSAEINTR)
            throw systemError(TSocketError::TKind::Receive, "receive failed", code);
    }
}
