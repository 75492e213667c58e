// SPDX-License-Identifier: MIT
// The service against clients that are slow, hostile or odd on the wire: each test holds the
// service to a limit it states (http_server.h) and checks that it keeps serving others.
#include "command_output.h"
#include "eventually.h"
#include "running_service.h"
#include "scratch_dir.h"
#include "tracks.h"
#include "wire.h"

#include <gtest/gtest.h>

#include "compressed_bodies.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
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
            std::unique_lock lock(m_mutex);
            for (std::size_t at = 0; !m_stop; ++at) {
                const std::string byte = at < head.size() ? head.substr(at, 1) : "a";
                for (auto &c : m_connections)
                    c->send(byte);
                m_stopping.wait_for(lock, pause, [this] { return m_stop; });
            }
        });
    }
    ~SlowHeads()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopping.notify_all();
        m_thread.join();
    }
    test::Connection &connection(std::size_t i) { return *m_connections.at(i); }

private:
    std::vector<std::unique_ptr<test::Connection>> m_connections;
    std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stop = false;
    std::thread m_thread;
};

// One TCP socket of the service's port as `ss` shows it: the listening one, or one the
// kernel has made for a client (accepted or still waiting to be).
struct ServiceSocket
{
    std::string state; // LISTEN, ESTAB, ...
    long receiveQueue = 0; // LISTEN: connections not yet accepted; else bytes not yet read
    long sendQueue = 0; // LISTEN: the backlog
};

std::vector<ServiceSocket> serviceSockets(int port)
{
    const std::string out = test::commandOutput("ss -Htan 'sport = :" + std::to_string(port) + "'");
    std::vector<ServiceSocket> sockets;
    for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        char state[32];
        ServiceSocket s;
        if (std::sscanf(out.substr(at, end - at).c_str(), "%31s %ld %ld", state, &s.receiveQueue,
                        &s.sendQueue)
            == 3) {
            s.state = state;
            sockets.push_back(s);
        }
    }
    return sockets;
}

// True when the service has accepted `count` connections and read every byte they sent.
bool allTakenAndRead(int port, std::size_t count)
{
    std::size_t read = 0;
    for (const ServiceSocket &s : serviceSockets(port)) {
        if (s.state == "LISTEN" && s.receiveQueue > 0)
            return false;
        if (s.state == "ESTAB" && s.receiveQueue == 0)
            ++read;
    }
    return read == count;
}

// More slow connections than the service has threads: a normal request is answered while
// they go on (the Connection's own 30 s stall limit fails the test otherwise).
TEST(HostilePeers, SlowConnectionsDoNotStallOtherClients)
{
    HttpLimits limits;
    limits.workers = 2;
    RunningService service(limits);
    SlowHeads slow(service.port(), 16, std::chrono::milliseconds(500));
    ASSERT_TRUE(test::eventually([&] { return allTakenAndRead(service.port(), 16); }));
    for (int i = 0; i < 3; ++i) {
        const HttpAnswer a = roundTrip(service.port(), programGet("/"), true);
        ASSERT_TRUE(a.received) << "request " << i << " was not answered";
        EXPECT_EQ(a.status, 200);
    }
}

// A head that never ends is cut off at the head deadline, also while its bytes keep coming
// well within it, not kept for ever.
TEST(HostilePeers, ClosesAConnectionWhoseHeadNeverEnds)
{
    const HttpLimits limits = test::shortDeadlines();
    RunningService service(limits);
    SlowHeads slow(service.port(), 1, limits.headDeadline / 8);
    // The connection's reads give up after 30 s: far past the deadline.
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
    const std::string &body = test::brotliBomb64MiB();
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

// An upload's head and the start of its body, from the client that X-Forwarded-For names
// (this test's 127.0.0.1 is a trusted proxy by default).
std::unique_ptr<test::Connection> startedUpload(int port, const std::string &client)
{
    std::string request = test::programUpload("C:\\r.gpx", test::hillGpx(200));
    request.insert(request.find("\r\n") + 2, "X-Forwarded-For: " + client + "\r\n");
    auto connection = std::make_unique<test::Connection>(port);
    connection->send(request.substr(0, request.size() / 2));
    return connection;
}

// Four uploads at once from one client, not five: the fifth is told 429 with Retry-After and
// a Spanish page, before its body is read; another client is served meanwhile.
TEST(HostilePeers, BoundsTheUploadsOfOneClient)
{
    RunningService service;
    std::vector<std::unique_ptr<test::Connection>> four;
    four.reserve(4);
    for (int i = 0; i < 4; ++i)
        four.push_back(startedUpload(service.port(), "203.0.113.5"));
    ASSERT_TRUE(test::eventually([&] {
        const std::string metrics = roundTrip(service.port(), programGet("/metrics")).body;
        return contains(metrics, "\ntorvel_http_uploads_in_progress 4\n");
    }));
    const auto fifth = startedUpload(service.port(), "203.0.113.5");
    const HttpAnswer refused = fifth->readAnswer();
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.header("retry-after"), "5");
    EXPECT_TRUE(contains(refused.body, "Demasiados envíos")) << refused.body;
    std::string other = test::programUpload("C:\\r.gpx", test::hillGpx(200));
    other.insert(other.find("\r\n") + 2, "X-Forwarded-For: 198.51.100.9\r\n");
    EXPECT_EQ(roundTrip(service.port(), other).status, 302);
}

// Uploads that send much and hold their last bytes hold no more than the upload space in all:
// beyond it a new upload is answered 503 with Retry-After before its body is read, and taken
// again once room is made.
TEST(HostilePeers, HeldUploadsHoldNoMoreThanTheUploadSpace)
{
    ServiceConfig config;
    config.uploadSpaceBytes = 3'000'000;
    RunningService service(config);
    // Each about 1.2 MB, too large for memory: written as it comes.
    const std::string upload = test::programUpload("C:\\r.gpx", test::hillGpx(12'000));
    const std::string held = upload.substr(0, upload.size() - 100);
    std::vector<std::unique_ptr<test::Connection>> holding;
    holding.reserve(2);
    for (int i = 0; i < 2; ++i) {
        holding.push_back(std::make_unique<test::Connection>(service.port()));
        holding.back()->send(held);
    }
    ASSERT_TRUE(test::eventually([&] {
        return std::distance(std::filesystem::directory_iterator(service.dataDir() / "uploads"),
                             std::filesystem::directory_iterator())
            == 2;
    }));
    const HttpAnswer refused = roundTrip(service.port(), upload);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("retry-after"), "5");
    holding.front()->send(upload.substr(held.size()));
    EXPECT_EQ(holding.front()->readAnswer().status, 302);
    holding.front().reset();
    EXPECT_EQ(roundTrip(service.port(), upload).status, 302);
}

// Two Transfer-Encoding lines on a kept connection: a front that obeys the first one sends
// the body along, the parser would obey the second and read the body as a request of its
// own. Refused whole: one answer, 400, and the connection closed unread.
TEST(HostilePeers, RefusesTwoTransferEncodingsWithOneAnswer)
{
    RunningService service;
    const std::string smuggled = "GET /iestilos.css HTTP/1.1\r\nHost: x\r\n\r\n";
    test::Connection connection(service.port());
    connection.send("GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                    + smuggled);
    std::string raw = connection.readAll();
    const HttpAnswer first = test::parseAnswer(raw);
    EXPECT_EQ(first.status, 400);
    EXPECT_EQ(first.header("connection"), "close");
    EXPECT_FALSE(test::parseAnswer(raw).received) << raw;
}

// Bursts of clients must not be reset: the system's largest backlog, not a handful.
TEST(HostilePeers, ListensWithTheSystemsLargestBacklog)
{
    RunningService service;
    long systemMaximum = 0;
    std::ifstream("/proc/sys/net/core/somaxconn") >> systemMaximum;
    ASSERT_GT(systemMaximum, 0);
    const auto sockets = serviceSockets(service.port());
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0].state, "LISTEN");
    EXPECT_EQ(sockets[0].sendQueue, systemMaximum);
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
