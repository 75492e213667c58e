// SPDX-License-Identifier: MIT
// The HTTP engine on its own (http_server.h), with routes of the test's, over real sockets:
// its work pool's bound and the quick routes beside it, Expect: 100-continue, HEAD, the kept
// connection's last request, the deadlines, a handler that throws, the bounds on connections
// and uploads.
#include "eventually.h"
#include "gate.h"
#include "http_server.h"
#include "metrics.h"
#include "scratch_dir.h"
#include "short_deadlines.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace torvel {
namespace {

using test::Gate;
using test::HttpAnswer;
using namespace std::chrono_literals;

// An HttpServer on 127.0.0.1, any free port, served on a thread of its own.
class Served
{
public:
    Served(const HttpLimits &limits, const std::function<void(HttpServer &)> &routes)
        : m_server(limits)
    {
        routes(m_server);
        m_port = m_server.bind("127.0.0.1", 0);
        if (m_port <= 0)
            throw std::runtime_error("bind");
        m_thread = std::thread([this] { m_server.run(); });
    }
    ~Served()
    {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    HttpServer m_server;
    std::thread m_thread;
    int m_port = -1;
};

Response text(const std::string &body)
{
    Response res;
    res.setContent(body, "text/plain");
    return res;
}

// A route "/slow" whose handler waits at the gate.
void gatedRoute(HttpServer &s, Gate &gate)
{
    s.get("/slow", [&gate](const Request &) {
        gate.pass();
        return text("slow");
    });
}

// Opens a gate when it goes: declared after the server, so that a test that fails half way
// does not leave a handler waiting at the gate while the server waits for the handler.
struct OpenedAtEnd
{
    Gate &gate;
    ~OpenedAtEnd() { gate.open(); }
};

// The value of an unlabelled sample of the engine's metrics, -1 when it is not there.
double metricValue(int port, const std::string &name)
{
    const std::string text = test::roundTrip(port, "GET /metrics HTTP/1.0\r\n\r\n").body;
    const auto at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stod(text.substr(at + name.size() + 2));
}

// One worker and one waiting job: a third request at once is answered 503 at once, with
// Retry-After, and the others are served once the worker is free.
TEST(HttpServer, AnswersAnOverloadWith503)
{
    Gate gate;
    HttpLimits limits;
    limits.workers = 1;
    limits.maxQueuedJobs = 1;
    Served served(limits, [&](HttpServer &s) { gatedRoute(s, gate); });
    const OpenedAtEnd opened {gate};
    auto first = std::async(std::launch::async, [&] {
        return test::roundTrip(served.port(), "GET /slow HTTP/1.0\r\n\r\n");
    });
    ASSERT_TRUE(gate.waitForArrivals(1));
    std::atomic<int> busy {0};
    std::vector<std::future<int>> more;
    more.reserve(3);
    for (int i = 0; i < 3; ++i) {
        more.push_back(std::async(std::launch::async, [&] {
            const HttpAnswer a = test::roundTrip(served.port(), "GET /slow HTTP/1.0\r\n\r\n");
            if (a.status == 503 && a.header("retry-after") == "5")
                ++busy;
            return a.status;
        }));
    }
    // Of three requests beside the running one, one waits and two are refused.
    EXPECT_TRUE(test::eventually([&] { return busy >= 2; }, 60s));
    EXPECT_EQ(busy, 2);
    gate.open();
    EXPECT_EQ(first.get().status, 200);
    int served200 = 0;
    for (auto &f : more)
        served200 += f.get() == 200;
    EXPECT_EQ(served200, 1);
}

struct Echo final : FormUpload
{
    std::string bytes;
    void write(const char *data, std::size_t size) override { bytes.append(data, size); }
    Response answer(const Request &, const FormRead &form) override
    {
        return text(form.outcome == FormOutcome::Complete ? bytes : "incomplete");
    }
};

void echoRoutes(HttpServer &s)
{
    s.postForm("/up", "f", [](const Request &) { return std::make_unique<Echo>(); });
    s.get(
        "/metrics", [&s](const Request &) { return text(s.metrics().text()); }, Lane::Quick);
    s.get("/", [](const Request &) { return text("home page"); });
    s.get("/q", [](const Request &req) { return text("[" + req.param("id") + "]"); });
    s.get("/fail", [](const Request &) -> Response { throw std::runtime_error("broken"); });
}

const std::string kForm = "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\ncontenido"
                          "\r\n--b--\r\n";

TEST(HttpServer, AsksForTheBodyWithContinueOnlyWhenAdmitted)
{
    Served served(HttpLimits {}, echoRoutes);
    test::Connection connection(served.port());
    connection.send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
                    "boundary=b\r\nExpect: 100-continue\r\nContent-Length: "
                    + std::to_string(kForm.size()) + "\r\n\r\n");
    const HttpAnswer interim = connection.readAnswer();
    ASSERT_EQ(interim.status, 100);
    connection.send(kForm);
    const HttpAnswer a = connection.readAnswer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "contenido");
}

TEST(HttpServer, AnswersHeadWithTheHeadersOfGet)
{
    Served served(HttpLimits {}, echoRoutes);
    test::Connection connection(served.port());
    connection.send("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n"
                    "GET /q?id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string raw = connection.readAll();
    // The second answer begins right after the first one's head: HEAD sent no body.
    const auto headEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << raw;
    const std::string head = raw.substr(0, headEnd);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 ", 0), 0u) << head;
    EXPECT_NE((head + "\r\n").find("\r\nContent-Length: 9\r\n"), std::string::npos)
        << head; // "home page"
    std::string rest = raw.substr(headEnd + 4);
    const HttpAnswer second = test::parseAnswer(rest);
    EXPECT_EQ(second.status, 200) << raw;
    EXPECT_EQ(second.body, "[1]");
}

TEST(HttpServer, DecodesTheQueryAndKeepsTheLastKeptRequestApart)
{
    HttpLimits limits;
    limits.keepAliveRequests = 3;
    Served served(limits, echoRoutes);
    test::Connection connection(served.port());
    const char *queries[] = {"id=a%20b+c", "x=1&id=%C3%B1", "id"};
    const char *expected[] = {"[a b c]", "[\xc3\xb1]", "[]"};
    for (int i = 0; i < 3; ++i) {
        connection.send(std::string("GET /q?") + queries[i] + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const HttpAnswer a = connection.readAnswer();
        EXPECT_EQ(a.body, expected[i]);
        // The third is the last the connection takes, and its answer says so.
        EXPECT_EQ(a.header("connection"), i < 2 ? "" : "close") << i;
    }
    EXPECT_TRUE(connection.closedByServer());
}

TEST(HttpServer, AnswersAThrowingHandlerWith500AndGoesOn)
{
    Served served(HttpLimits {}, echoRoutes);
    EXPECT_EQ(test::roundTrip(served.port(), "GET /fail HTTP/1.0\r\n\r\n").status, 500);
    EXPECT_EQ(test::roundTrip(served.port(), "GET / HTTP/1.0\r\n\r\n").body, "home page");
}

// Sends `pieces` one after the other, `pause` apart. False when a pause took half again as
// long as asked: a machine too loaded to keep the pace, so that the attempt says nothing.
bool sendPaced(test::Connection &connection, const std::vector<std::string> &pieces,
               std::chrono::milliseconds pause)
{
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            const auto begun = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(pause);
            if (std::chrono::steady_clock::now() - begun > pause * 3 / 2)
                return false;
        }
        connection.send(pieces[i]);
    }
    return true;
}

// What the server answers to `pieces` sent `pause` apart on one connection; tried again (up
// to 5 times) while the machine cannot keep the pace.
HttpAnswer pacedAnswer(int port, const std::vector<std::string> &pieces,
                       std::chrono::milliseconds pause)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        test::Connection connection(port);
        if (sendPaced(connection, pieces, pause))
            return connection.readAnswer();
    }
    ADD_FAILURE() << "the machine never kept a pace of " << pause.count() << " ms";
    return {};
}

// The form of kForm's upload in `count` pieces: its head first, then its body.
std::vector<std::string> formInPieces(std::size_t count)
{
    std::vector<std::string> pieces {"POST /up HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                     "multipart/form-data; boundary=b\r\nContent-Length: "
                                     + std::to_string(kForm.size()) + "\r\n\r\n"};
    const std::size_t size = (kForm.size() + count - 1) / count;
    for (std::size_t at = 0; at < kForm.size(); at += size)
        pieces.push_back(kForm.substr(at, size));
    return pieces;
}

// The deadlines, shortened: a head that arrives in time is served, and a body whose reads
// each bring bytes in time however long it takes in all; a head or a body that stalls past its
// deadline loses the connection.
TEST(HttpServer, KeepsItsDeadlines)
{
    const HttpLimits limits = test::shortDeadlines();
    Served served(limits, echoRoutes);
    const HttpAnswer head = pacedAnswer(served.port(), {"GET / HTTP/1.1\r\n", "Host: x\r\n\r\n"},
                                        limits.headDeadline / 4);
    EXPECT_EQ(head.status, 200);
    {
        test::Connection stalledHead(served.port());
        stalledHead.send("GET / HTTP/1.1\r\nHost: x\r\n");
        EXPECT_TRUE(stalledHead.closedByServer());
    }
    // Seven pauses of a quarter of the read deadline: in all the body takes 1.75 times it.
    const HttpAnswer body
        = pacedAnswer(served.port(), formInPieces(7), limits.bodyReadDeadline / 4);
    EXPECT_EQ(body.body, "contenido");
    {
        test::Connection stalledBody(served.port());
        const std::vector<std::string> pieces = formInPieces(2);
        stalledBody.send(pieces[0] + pieces[1]);
        EXPECT_TRUE(stalledBody.closedByServer());
    }
}

// The quick routes have a pool of their own: while the work pool's thread is held and its
// queue full, a quick route is answered, a work route is refused.
TEST(HttpServer, AnswersQuickRoutesWhateverTheWorkPoolHolds)
{
    Gate gate;
    HttpLimits limits;
    limits.workers = 1;
    limits.maxQueuedJobs = 1;
    Served served(limits, [&](HttpServer &s) {
        gatedRoute(s, gate);
        s.get(
            "/healthz", [](const Request &) { return text("ok"); }, Lane::Quick);
        s.get(
            "/metrics", [&s](const Request &) { return text(s.metrics().text()); }, Lane::Quick);
    });
    const OpenedAtEnd opened {gate};
    auto running = std::async(std::launch::async, [&] {
        return test::roundTrip(served.port(), "GET /slow HTTP/1.0\r\n\r\n").status;
    });
    ASSERT_TRUE(gate.waitForArrivals(1));
    auto queued = std::async(std::launch::async, [&] {
        return test::roundTrip(served.port(), "GET /slow HTTP/1.0\r\n\r\n").status;
    });
    ASSERT_TRUE(test::eventually(
        [&] { return metricValue(served.port(), "torvel_work_queue_depth") == 1; }));
    EXPECT_EQ(test::roundTrip(served.port(), "GET /slow HTTP/1.0\r\n\r\n").status, 503);
    for (int i = 0; i < 3; ++i) {
        const HttpAnswer health = test::roundTrip(served.port(), "GET /healthz HTTP/1.0\r\n\r\n");
        EXPECT_EQ(health.status, 200);
        EXPECT_EQ(health.body, "ok");
    }
    gate.open();
    EXPECT_EQ(running.get(), 200);
    EXPECT_EQ(queued.get(), 200);
}

// A body whose every read brings a byte in time is still cut off once the whole body is
// late: its deadline is bodyDeadline and a second per bodyBytesPerSecond it declares.
TEST(HttpServer, KeepsAWholeBodysDeadlineThatGrowsWithItsLength)
{
    struct Case
    {
        std::size_t bytesPerSecond;
        bool answered;
    };
    // kForm dripped in eight pieces a quarter of the read deadline apart: twice the read
    // deadline in all. At 1 byte/s its declared length buys far more than that; at 1 MB/s
    // nothing beyond bodyDeadline, which is shorter.
    for (const Case c : {Case {1, true}, Case {1'000'000, false}}) {
        HttpLimits limits = test::shortDeadlines();
        limits.bodyDeadline = limits.bodyReadDeadline;
        limits.bodyBytesPerSecond = c.bytesPerSecond;
        Served served(limits, echoRoutes);
        const HttpAnswer a
            = pacedAnswer(served.port(), formInPieces(8), limits.bodyReadDeadline / 4);
        EXPECT_EQ(a.received, c.answered) << c.bytesPerSecond;
        if (c.answered) {
            EXPECT_EQ(a.body, "contenido");
        }
    }
}

// Connections that send nothing, all from this one address, fill the bound; a newcomer is
// still answered, and the oldest idle one made room for it.
TEST(HttpServer, ClosesTheOldestIdleConnectionForANewcomer)
{
    HttpLimits limits;
    limits.maxConnections = 8;
    Served served(limits, echoRoutes);
    std::vector<std::unique_ptr<test::Connection>> idle;
    for (std::size_t i = 0; i + 1 < limits.maxConnections; ++i)
        idle.push_back(std::make_unique<test::Connection>(served.port()));
    // All taken, in the order they came (the metrics' own request fills the bound).
    ASSERT_TRUE(test::eventually([&] {
        return metricValue(served.port(), "torvel_http_connections_open")
            == double(limits.maxConnections);
    }));
    idle.push_back(std::make_unique<test::Connection>(served.port()));
    for (int i = 0; i < 3; ++i) {
        const HttpAnswer a = test::roundTrip(served.port(), "GET / HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(a.received) << i;
        EXPECT_EQ(a.status, 200);
    }
    EXPECT_TRUE(idle.front()->closedByServer());
    // The newest idle ones were never needed.
    idle.back()->send("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(idle.back()->readAnswer().status, 200);
}

// Every connection busy with a request: a newcomer is told 503 with Retry-After at once.
TEST(HttpServer, AnswersANewcomer503WhenEveryConnectionIsBusy)
{
    Gate gate;
    HttpLimits limits;
    limits.maxConnections = 2;
    Served served(limits, [&](HttpServer &s) { gatedRoute(s, gate); });
    const OpenedAtEnd opened {gate};
    std::vector<std::future<int>> busy;
    busy.reserve(2);
    for (int i = 0; i < 2; ++i) {
        busy.push_back(std::async(std::launch::async, [&] {
            return test::roundTrip(served.port(), "GET /slow HTTP/1.0\r\n\r\n").status;
        }));
    }
    ASSERT_TRUE(gate.waitForArrivals(2));
    const HttpAnswer refused = test::roundTrip(served.port(), "GET /slow HTTP/1.0\r\n\r\n");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("retry-after"), "5");
    gate.open();
    for (auto &b : busy)
        EXPECT_EQ(b.get(), 200);
}

// An upload's head and half of its body, from the client that X-Forwarded-For names.
std::unique_ptr<test::Connection> halfUpload(int port, const std::string &client)
{
    auto connection = std::make_unique<test::Connection>(port);
    connection->send("POST /up HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + client
                     + "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: "
                     + std::to_string(kForm.size()) + "\r\n\r\n" + kForm.substr(0, 20));
    return connection;
}

// Uploads in progress: at most uploadsPerClient from one client (429 beyond, with
// Retry-After), at most maxUploads in all, where a new one takes the place of the oldest
// incomplete one.
TEST(HttpServer, BoundsUploadsPerClientAndInAll)
{
    HttpLimits limits;
    limits.uploadsPerClient = 2;
    limits.maxUploads = 3;
    Served served(limits, echoRoutes);
    // Each taken before the next comes, so that they are in progress in the order sent.
    const auto inProgress = [&](double count) {
        return test::eventually(
            [&] { return metricValue(served.port(), "torvel_http_uploads_in_progress") == count; });
    };
    auto first = halfUpload(served.port(), "192.0.2.1");
    ASSERT_TRUE(inProgress(1));
    auto second = halfUpload(served.port(), "192.0.2.1");
    ASSERT_TRUE(inProgress(2));
    auto third = halfUpload(served.port(), "192.0.2.1");
    const HttpAnswer tooMany = third->readAnswer();
    EXPECT_EQ(tooMany.status, 429);
    EXPECT_EQ(tooMany.header("retry-after"), "5");
    EXPECT_EQ(tooMany.header("connection"), "close");

    auto other = halfUpload(served.port(), "192.0.2.2");
    ASSERT_TRUE(inProgress(3));
    auto another = halfUpload(served.port(), "198.51.100.7");
    // The fourth in all: the oldest incomplete upload made room for it.
    EXPECT_TRUE(first->closedByServer());
    for (auto *upload : {second.get(), other.get(), another.get()}) {
        upload->send(kForm.substr(20));
        const HttpAnswer a = upload->readAnswer();
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, "contenido");
    }
}

} // namespace
} // namespace torvel
