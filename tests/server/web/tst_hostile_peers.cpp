// SPDX-License-Identifier: MIT
// The service against clients that are slow, hostile or odd on the wire: each test holds the
// service to a limit it states (http_server.h) and checks that it keeps serving others.
#include "running_service.h"
#include "scratch_dir.h"
#include "tracks.h"
#include "wire.h"

#include <gtest/gtest.h>

#include "compressed_bodies.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace torvel {
namespace {

using test::HttpAnswer;
using test::programGet;
using test::roundTrip;
using test::RunningService;

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Connections that send a request head one byte at a time, a byte every `pause`, and never
// end it, until the owner goes away.
class SlowHeads
{
public:
    SlowHeads(int port, int count, std::chrono::milliseconds pause)
    {
        for (int i = 0; i < count; ++i)
            m_connections.push_back(std::make_unique<test::Connection>(port));
        m_thread = std::thread([this, pause] {
            const std::string head = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ";
            for (std::size_t at = 0; !m_stop; ++at) {
                const std::string byte = at < head.size() ? head.substr(at, 1) : "a";
                for (auto &c : m_connections)
                    c->send(byte);
                for (auto waited = std::chrono::milliseconds(0); waited < pause && !m_stop;
                     waited += std::chrono::milliseconds(50))
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~SlowHeads()
    {
        m_stop = true;
        m_thread.join();
    }
    test::Connection &connection(std::size_t i) { return *m_connections.at(i); }

private:
    std::vector<std::unique_ptr<test::Connection>> m_connections;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// More slow connections than the service has threads: a normal request is answered while
// they go on (the Connection's own 30 s stall limit fails the test otherwise).
TEST(HostilePeers, SlowConnectionsDoNotStallOtherClients)
{
    RunningService service;
    SlowHeads slow(service.port(), 16, std::chrono::milliseconds(500));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // let them all be taken
    for (int i = 0; i < 3; ++i) {
        const HttpAnswer a = roundTrip(service.port(), programGet("/"), true);
        ASSERT_TRUE(a.received) << "request " << i << " was not answered";
        EXPECT_EQ(a.status, 200);
    }
}

// A head that never ends is cut off at the head deadline (10 s), not kept for ever.
TEST(HostilePeers, ClosesAConnectionWhoseHeadNeverEnds)
{
    RunningService service;
    SlowHeads slow(service.port(), 1, std::chrono::milliseconds(1000));
    // The connection's reads give up after 30 s: well past the deadline.
    EXPECT_TRUE(slow.connection(0).closedByServer());
    EXPECT_EQ(roundTrip(service.port(), programGet("/")).status, 200);
}

struct BodyCase
{
    const char *label;
    std::string requestLine;
    int status;
};

class BodiesWhereNoneIsTaken : public testing::TestWithParam<BodyCase>
{
};

// 64 MiB of brotli in a few hundred bytes, sent to routes that take no body: refused from
// the head, never decoded.
TEST_P(BodiesWhereNoneIsTaken, AreRefusedUnread)
{
    RunningService service(test::uploadsUpTo(1u << 20));
    const std::string body = test::brotli(std::string(64u << 20, 'x'));
    ASSERT_LT(body.size(), 4096u);
    const HttpAnswer a = roundTrip(service.port(),
                                   GetParam().requestLine
                                       + "\r\nHost: x\r\nContent-Encoding: br\r\nContent-Length: "
                                       + std::to_string(body.size()) + "\r\n\r\n" + body,
                                   true);
    ASSERT_TRUE(a.received);
    EXPECT_EQ(a.status, GetParam().status);
    EXPECT_TRUE(contains(a.header("content-type"), "text/html"));
    EXPECT_EQ(a.header("connection"), "close");
    EXPECT_EQ(roundTrip(service.port(), programGet("/")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Routes, BodiesWhereNoneIsTaken,
                         testing::Values(BodyCase {"get_home", "GET / HTTP/1.1", 413},
                                         BodyCase {"get_json", "GET /analizado.json?id=0 HTTP/1.1",
                                                   413},
                                         BodyCase {"get_asset", "GET /iestilos.css HTTP/1.0", 413},
                                         BodyCase {"post_to_home", "POST / HTTP/1.1", 404}),
                         [](const auto &info) { return std::string(info.param.label); });

struct HeadCase
{
    const char *label;
    int headerLines; // besides Host
    std::size_t headBytes; // 0: as the lines make it; else padded to exactly this
    int status;
};

class HeadLimits : public testing::TestWithParam<HeadCase>
{
};

// At most 100 header lines and 16 KiB for the whole head (request line to blank line).
TEST_P(HeadLimits, AreKept)
{
    RunningService service;
    const HeadCase &c = GetParam();
    std::string head = "GET / HTTP/1.1\r\nHost: x\r\n";
    for (int i = 1; i < c.headerLines; ++i)
        head += "X-Line-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    if (c.headBytes > 0) {
        const std::string start = "X-Pad: ";
        const std::size_t fixed = head.size() + start.size() + 2 + 2;
        ASSERT_LT(fixed, c.headBytes);
        head += start + std::string(c.headBytes - fixed, 'p') + "\r\n";
    }
    head += "\r\n";
    if (c.headBytes > 0) {
        ASSERT_EQ(head.size(), c.headBytes);
    }
    const HttpAnswer a = roundTrip(service.port(), head, true);
    ASSERT_TRUE(a.received);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 431) {
        EXPECT_TRUE(contains(a.header("content-type"), "text/html"));
        EXPECT_EQ(a.header("connection"), "close");
    }
    EXPECT_EQ(roundTrip(service.port(), programGet("/")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Heads, HeadLimits,
                         testing::Values(HeadCase {"lines_100", 100, 0, 200},
                                         HeadCase {"lines_101", 101, 0, 431},
                                         HeadCase {"lines_5000", 5000, 0, 431},
                                         HeadCase {"bytes_16384", 2, 16384, 200},
                                         HeadCase {"bytes_16385", 2, 16385, 431},
                                         HeadCase {"bytes_1_mib", 2, 1u << 20, 431}),
                         [](const auto &info) { return std::string(info.param.label); });

// The listening socket's queue of connections not yet taken, as `ss` shows it (the Send-Q
// of a listening socket); -1 when it cannot be read.
long listenBacklog(int port)
{
    const std::string command = "ss -Hltn 'sport = :" + std::to_string(port) + "'";
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    char state[32];
    long receiveQueue = 0, backlog = -1;
    if (std::sscanf(out.c_str(), "%31s %ld %ld", state, &receiveQueue, &backlog) != 3)
        return -1;
    return backlog;
}

// Bursts of clients must not be reset: the system's largest backlog, not a handful.
TEST(HostilePeers, ListensWithTheSystemsLargestBacklog)
{
    RunningService service;
    long systemMaximum = 0;
    std::ifstream("/proc/sys/net/core/somaxconn") >> systemMaximum;
    ASSERT_GT(systemMaximum, 0);
    EXPECT_EQ(listenBacklog(service.port()), systemMaximum);
}

// A client of HTTP/1.0 that ends its body by closing its side (no Content-Length) is told
// 411, and the answer reaches it before the service closes: many times over, since losing it
// depends on timing.
TEST(HostilePeers, AnswersAHalfClosedRequestBeforeClosing)
{
    RunningService service;
    for (int i = 0; i < 40; ++i) {
        test::Connection connection(service.port());
        connection.send("POST /prebabel_e.asp HTTP/1.0\r\nContent-Type: multipart/form-data; "
                        "boundary=xyz\r\n\r\n--xyz\r\nContent-Disposition: form-data; "
                        "name=\"fichero\"; filename=\"a.gpx\"\r\n\r\n"
                        + test::hillGpx(20) + "\r\n--xyz--\r\n");
        connection.shutdownSending();
        const HttpAnswer a = connection.readAnswer();
        ASSERT_TRUE(a.received) << "attempt " << i;
        EXPECT_EQ(a.status, 411);
        EXPECT_EQ(a.header("connection"), "close");
    }
}

} // namespace
} // namespace torvel
