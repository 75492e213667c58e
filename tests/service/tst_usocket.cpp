// SPDX-License-Identifier: MIT
// TSocket over 127.0.0.1 against the scripted server: every failure a TSocketError that
// names the step that failed.
#include "TTestSystem.h"
#include "USocket.h"
#include "UTScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TKind = TSocketError::TKind;

// The kind of the TSocketError that f throws; fails the test when it throws none.
template<typename F> TKind KindThrownBy(F f, std::string *message = nullptr)
{
    // Exceptions other than TSocketError are not caught and pass on to the test.
    try {
        f();
    } catch (const TSocketError &e) {
        // The message is copied only when the caller asks for it, so tests can check which host
        // and port were named.
        if (message)
            *message = e.what();
        return e.Kind();
    }
    // Receive is returned only so that there is a value; the failure is already recorded.
    ADD_FAILURE() << "no TSocketError";
    return TKind::Receive;
}

int ClosedPort()
{
    // The server listens only while it lives, so its port is expected to refuse connections once
    // this function returns.
    TScriptedHttpServer gone;
    gone.start();
    return gone.port();
}

TEST(Socket, UnresolvableHostIsAResolveError)
{
    std::string message;
    // "bad..name" has an empty label; the error text must name both host and port.
    EXPECT_EQ(KindThrownBy([] { TSocket::Connect("bad..name", 80); }, &message), TKind::Resolve);
    EXPECT_NE(message.find("bad..name:80"), std::string::npos) << message;
}

TEST(Socket, RefusedConnectionIsAConnectError)
{
    const int port = ClosedPort();
    std::string message;
    EXPECT_EQ(KindThrownBy([port] { TSocket::Connect("127.0.0.1", port); }, &message),
              TKind::Connect);
    EXPECT_NE(message.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << message;
}

TEST(Socket, SilentPeerTimesOutAtTheGivenWait)
{
    TScriptedHttpServer server; // reads and waits for a request that never comes
    server.start();
    TSocket socket = TSocket::Connect("127.0.0.1", server.port());
    char buffer[16];
    // The third argument is the wait; the peer sends nothing, so Receive must end by timing out,
    // not by blocking.
    EXPECT_EQ(KindThrownBy([&] { socket.Receive(buffer, sizeof buffer, 50); }), TKind::TimedOut);
}

TEST(Socket, PeersCloseReadsAsZeroAndThenSendingFails)
{
    TScriptedHttpServer server; // no script: a request is answered by closing
    server.start();
    TSocket socket = TSocket::Connect("127.0.0.1", server.port());
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    socket.SendAll(request.data(), request.size());
    char buffer[16];
    // A return of 0 is how Receive reports the peer's close.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0u);
    // The closed peer resets the connection; the first send after that fails.
    const std::vector<char> piece(65536, 'x');
    // A single send may still succeed into local buffers; up to 1000 pieces of 64 KiB leave time
    // for the reset to arrive. If none of them throws, KindThrownBy records a failure.
    EXPECT_EQ(KindThrownBy([&] {
                  for (int i = 0; i < 1000; ++i)
                      socket.SendAll(piece.data(), piece.size());
              }),
              TKind::Send);
}

TEST(Socket, PeersResetComesAfterItsDataAsAResetError)
{
    if (RunsUnderWine())
        GTEST_SKIP() << "Wine reads a reset that follows data as the peer's orderly close";
    TScriptedHttpServer server;
    server.script({{"answer", TScriptedAnswer::TAfter::Reset}});
    server.start();
    TSocket socket = TSocket::Connect("127.0.0.1", server.port());
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    socket.SendAll(request.data(), request.size());
    std::string received;
    char buffer[16];
    EXPECT_EQ(KindThrownBy([&] {
                  // Reading stops only when Receive throws; the bytes received before the reset
                  // must arrive whole.
                  while (const std::size_t n = socket.Receive(buffer, sizeof buffer))
                      received.append(buffer, n);
              }),
              TKind::Reset);
    EXPECT_EQ(received, "answer");
}

TEST(Socket, MovedSocketKeepsTheConnection)
{
    TScriptedHttpServer server;
    server.script({{TScriptedHttpServer::answer(200, "OK", {}, "hola")}});
    server.start();
    TSocket first = TSocket::Connect("127.0.0.1", server.port());
    // The connection moves with the socket: second sends and receives on it, and first is left
    // closed.
    TSocket second = std::move(first);
    EXPECT_FALSE(first.IsOpen()); // NOLINT: moved-from is empty by contract
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    second.SendAll(request.data(), request.size());
    std::string answer;
    char buffer[256];
    while (const std::size_t n = second.Receive(buffer, sizeof buffer))
        answer.append(buffer, n);
    EXPECT_EQ(answer, TScriptedHttpServer::answer(200, "OK", {}, "hola"));
}

} // namespace
