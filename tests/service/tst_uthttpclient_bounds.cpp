// SPDX-License-Identifier: MIT
// The HTTP client's bounds against the scripted server: header lines per answer, the body's
// size, the wait for the body of a redirect or failing answer, a reset after a whole answer
// and an answer that comes while the upload is still being sent.
#include "THttpClientFixture.h"
#include "TTestSystem.h"
#include "UTCookieJar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// n header lines "X-<i>: v" (the status line not counted), each ended by CR LF.
std::string headerLines(int n)
{
    std::string lines;
    for (int i = 0; i < n; ++i)
        lines += "X-" + std::to_string(i) + ": v\r\n";
    return lines;
}

struct HeaderLinesCase
{
    const char *name;
    std::string answer;
    bool accepted; // else the post fails saying so
};

class HeaderLineBound : public HttpClientTest, public testing::WithParamInterface<HeaderLinesCase>
{
};

TEST_P(HeaderLineBound, AtMostAThousandPerAnswer)
{
    const HeaderLinesCase c = GetParam();
    // A stalled connection: a client that goes on reading would wait for ever.
    try {
        const std::string body = ServeGuarded({{c.answer, TAfter::Stall}});
        EXPECT_TRUE(c.accepted) << "accepted";
        EXPECT_EQ(body, "ok");
    } catch (const std::runtime_error &e) {
        EXPECT_FALSE(c.accepted) << e.what();
        EXPECT_NE(std::string(e.what()).find("more than 1000 header lines"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(HostPort()), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLineBound,
    testing::Values(
        HeaderLinesCase {"Thousand",
                         "HTTP/1.1 200 OK\r\n" + headerLines(999) + "Content-Length: 2\r\n\r\nok",
                         true},
        HeaderLinesCase {"ThousandAndOne",
                         "HTTP/1.1 200 OK\r\n" + headerLines(1000) + "Content-Length: 2\r\n\r\nok",
                         false},
        HeaderLinesCase {"EndlessHead", "HTTP/1.1 200 OK\r\n" + headerLines(5000), false},
        HeaderLinesCase {"ThousandInEachAnswerAfterContinue",
                         "HTTP/1.1 100 Continue\r\n" + headerLines(1000) + "\r\nHTTP/1.1 200 OK\r\n"
                             + headerLines(999) + "Content-Length: 2\r\n\r\nok",
                         true},
        HeaderLinesCase {"ThousandTrailerLines",
                         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n"
                             + headerLines(1000) + "\r\n",
                         true},
        HeaderLinesCase {"ThousandAndOneTrailerLines",
                         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n"
                             + headerLines(1001) + "\r\n",
                         false}),
    [](const auto &info) { return info.param.name; });

// A body of n bytes 'b' in each framing the client reads.
std::string withLength(std::size_t n)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n"
        + std::string(n, 'b');
}
std::string chunked(std::size_t n)
{
    // Two chunks, so that the limit can fall in the second.
    const std::size_t first = n / 2;
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "%zx", first);
    std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(sizes)
        + "\r\n" + std::string(first, 'b') + "\r\n";
    std::snprintf(sizes, sizeof sizes, "%zx", n - first);
    return bytes + sizes + "\r\n" + std::string(n - first, 'b') + "\r\n0\r\n\r\n";
}
std::string toClose(std::size_t n)
{
    return "HTTP/1.0 200 OK\r\n\r\n" + std::string(n, 'b');
}

struct BodyLimitCase
{
    const char *name;
    std::string (*answer)(std::size_t);
    std::size_t size; // of the body, against a limit of 1000 bytes
    TAfter after;
};

class BodyBound : public HttpClientTest, public testing::WithParamInterface<BodyLimitCase>
{
};

TEST_P(BodyBound, AtMostTheLimitInEveryFraming)
{
    const BodyLimitCase c = GetParam();
    THttpLimits limits;
    limits.MaxBodyBytes = 1000;
    FClient = THttpClient(limits);
    try {
        const std::string body = ServeGuarded({{c.answer(c.size), c.after}});
        EXPECT_LE(c.size, 1000u);
        EXPECT_EQ(body, std::string(c.size, 'b'));
    } catch (const std::runtime_error &e) {
        EXPECT_GT(c.size, 1000u) << e.what();
        EXPECT_NE(std::string(e.what()).find("answer body longer than 1000 bytes"),
                  std::string::npos)
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyBound,
    testing::Values(BodyLimitCase {"LengthAtTheLimit", withLength, 1000, TAfter::Stall},
                    BodyLimitCase {"LengthPastTheLimit", withLength, 1001, TAfter::Stall},
                    BodyLimitCase {"ChunkedAtTheLimit", chunked, 1000, TAfter::Stall},
                    BodyLimitCase {"ChunkedPastTheLimit", chunked, 1001, TAfter::Stall},
                    BodyLimitCase {"ToCloseAtTheLimit", toClose, 1000, TAfter::Close},
                    BodyLimitCase {"ToClosePastTheLimit", toClose, 1001, TAfter::Close},
                    BodyLimitCase {"EndlessToClose", toClose, 1 << 20, TAfter::Stall}),
    [](const auto &info) { return info.param.name; });

TEST_F(HttpClientTest, ToCloseBodyPastTheLimitInALaterPieceFails)
{
    // The byte past the limit comes on its own, after the limit has been reached.
    THttpLimits limits;
    limits.MaxBodyBytes = 1000;
    FClient = THttpClient(limits);
    TScriptedAnswer answer {toClose(1001)};
    answer.DripAfter = answer.Bytes.size() - 1;
    answer.DripMs = 100;
    EXPECT_THROW(ServeGuarded({answer}), std::runtime_error);
}

TEST_F(HttpClientTest, FailureBodyIsKeptUpToTheLimit)
{
    THttpLimits limits;
    limits.MaxBodyBytes = 1000;
    FClient = THttpClient(limits);
    for (const std::size_t size : {1000u, 1001u}) {
        TScriptedHttpServer server;
        server.script({{TScriptedHttpServer::answer(404, "Not Found", {}, std::string(size, 'e')),
                        TAfter::Stall}});
        server.start();
        try {
            FClient.Post(server.baseUrl() + "prebabel_e.asp", *FBody);
            ADD_FAILURE() << "no exception";
        } catch (const THttpProtocolError &e) {
            EXPECT_EQ(e.Status(), 404);
            EXPECT_EQ(e.Body(), std::string(1000, 'e')) << size;
        }
    }
}

TEST_F(HttpClientTest, DeadlineIsTheLimitGiven)
{
    // Pieces 100 ms apart never end the body; a deadline of 500 ms does.
    THttpLimits limits;
    limits.BodyDeadline = std::chrono::milliseconds(500);
    FClient = THttpClient(limits);
    TScriptedAnswer drip {"HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 100000\r\n\r\n"
                          + std::string(100000, 'g')};
    drip.DripAfter = drip.Bytes.size() - 100000;
    drip.DripMs = 100;
    EXPECT_EQ(ServeGuarded({drip, {ok("seguido")}}), "seguido");
}

TEST_F(HttpClientTest, DeclaredBodyPastTheLimitFailsBeforeItIsRead)
{
    // 256 MiB + 1 announced, nothing sent: the client must not wait for it.
    try {
        ServeGuarded({{"HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\n", TAfter::Stall}});
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("268435456"), std::string::npos) << e.what();
    }
}

TEST_F(HttpClientTest, DeclaredBodyAtTheLimitIsRead)
{
    // The bytes that arrive before the close are the body, however many were announced.
    EXPECT_EQ(ServeGuarded({{"HTTP/1.1 200 OK\r\nContent-Length: 268435456\r\n\r\nabc"}}), "abc");
}

TEST_F(HttpClientTest, DrippingRedirectBodyIsGivenUpAfterFourSecondsInAll)
{
    // One byte every three seconds: no single wait reaches four seconds, the whole does.
    TScriptedAnswer drip {"HTTP/1.1 301 Moved\r\nLocation: /siguiente\r\nConnection: keep-alive\r\n"
                          "Content-Length: 100000\r\n\r\n"
                          + std::string(100000, 'g')};
    drip.DripAfter = drip.Bytes.size() - 100000;
    drip.DripMs = 3000;
    EXPECT_EQ(ServeGuarded({drip, {ok("tras el goteo")}}), "tras el goteo");
    const auto requests = FServer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Bytes, Post("/siguiente"));
    EXPECT_NE(requests[1].Connection, requests[0].Connection); // the cut connection is not kept
}

TEST_F(HttpClientTest, DrippingFailureBodyIsGivenUpAfterFourSecondsInAll)
{
    TScriptedAnswer drip {"HTTP/1.1 500 Oops\r\nContent-Length: 100000\r\n\r\n"
                          + std::string(100000, 'g')};
    drip.DripAfter = drip.Bytes.size() - 100000;
    drip.DripMs = 3000;
    try {
        ServeGuarded({drip});
        FAIL() << "no exception";
    } catch (const THttpProtocolError &e) {
        EXPECT_EQ(e.Status(), 500);
        EXPECT_LT(e.Body().size(), 100000u);
    }
}

TEST_F(HttpClientTest, SlowRedirectBodyEndingInTimeIsReadWhole)
{
    // Read whole, the body leaves the kept connection usable for the follow-up.
    TScriptedAnswer slow {redirect(301, "/b", {"Connection: keep-alive"}), TAfter::Keep};
    slow.DripAfter = slow.Bytes.size() - 13; // "redirect body", in pieces 200 ms apart
    slow.DripMs = 200;
    slow.DripPiece = 5;
    EXPECT_EQ(ServeGuarded({slow, {ok("fin")}}), "fin");
    EXPECT_EQ(FServer.connectionCount(), 1);
}

TEST_F(HttpClientTest, SlowFailureBodyEndingInTimeIsKeptWhole)
{
    TScriptedAnswer slow {TScriptedHttpServer::answer(404, "Not Found", {}, "no hay tal informe")};
    slow.DripAfter = slow.Bytes.size() - 18;
    slow.DripMs = 200;
    slow.DripPiece = 6;
    try {
        ServeGuarded({slow});
        FAIL() << "no exception";
    } catch (const THttpProtocolError &e) {
        EXPECT_EQ(e.Status(), 404);
        EXPECT_EQ(e.Body(), "no hay tal informe");
    }
}

struct ResetCase
{
    const char *name;
    std::string answer; // sent whole, then the connection is reset
    const char *body; // nullptr: the post fails
    bool resetTells = false; // only the reset, not a close, fails it
};

class ResetAfterAnswer : public HttpClientTest, public testing::WithParamInterface<ResetCase>
{
};

TEST_P(ResetAfterAnswer, KeepsAWholeAnswer)
{
    const ResetCase c = GetParam();
    if (c.resetTells && RunsUnderWine())
        GTEST_SKIP() << "Wine reads a reset that follows data as the peer's orderly close";
    try {
        const std::string body = ServeGuarded({{c.answer, TAfter::Reset}});
        ASSERT_NE(c.body, nullptr) << "accepted \"" << body << "\"";
        EXPECT_EQ(body, c.body);
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(c.body, nullptr) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetAfterAnswer,
    testing::Values(
        ResetCase {"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        ResetCase {"ChunkedEnd",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                   "hello"},
        ResetCase {"ChunkedEndWithoutTrailerEnd",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n",
                   "hello"},
        ResetCase {"ReadToClose", "HTTP/1.0 200 OK\r\n\r\nhasta el cierre", "hasta el cierre"},
        ResetCase {"ContentLengthShort", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhello",
                   nullptr, true},
        ResetCase {"InsideAChunk",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nhello", nullptr,
                   true},
        ResetCase {"InsideTheHeaders", "HTTP/1.1 200 OK\r\nContent-", nullptr}),
    [](const auto &info) { return info.param.name; });

// A track far larger than the socket buffers, so that the upload is still being sent when
// a server that answers at once closes the connection.
class EarlyAnswer : public HttpClientTest
{
protected:
    void SetUp() override
    {
        FTrackPath = FDir.Write("grande.gpx", std::string(32 << 20, 't'));
        FBody = std::make_unique<TMultipartBody>(kBoundary);
        FBody->AddFile("fichero", FTrackPath, "file");
        FServer.recordBodies(false);
    }
    static TScriptedAnswer Early(const std::string &bytes)
    {
        TScriptedAnswer answer {bytes};
        answer.BeforeBody = true;
        return answer;
    }
};

TEST_F(EarlyAnswer, TooLargeFailsByItsStatus)
{
    try {
        ServeGuarded({Early(TScriptedHttpServer::answer(413, "Payload Too Large", {}, "grande"))});
        FAIL() << "no exception";
    } catch (const THttpProtocolError &e) {
        EXPECT_EQ(e.Status(), 413);
        EXPECT_EQ(e.StatusLine(), "HTTP/1.1 413 Payload Too Large");
    }
}

TEST_F(EarlyAnswer, OkIsTheAnswer)
{
    EXPECT_EQ(ServeGuarded({Early(ok("temprana"))}), "temprana");
}

TEST_F(EarlyAnswer, FoundIsFollowedOnANewConnection)
{
    EXPECT_EQ(ServeGuarded({Early(redirect(302, "/despues", {"Connection: keep-alive"})),
                            {ok("tras el 302")}}),
              "tras el 302");
    const auto requests = FServer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].Complete);
    EXPECT_EQ(requests[1].Bytes, Get("/despues"));
    EXPECT_EQ(requests[1].Connection, 1);
}

TEST_F(EarlyAnswer, MovedRepeatsTheWholePost)
{
    EXPECT_EQ(ServeGuarded({Early(redirect(307, "/otra")), {ok("entera")}}), "entera");
    const auto requests = FServer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].Complete);
    EXPECT_EQ(requests[1].BodyLength, FBody->Size());
}

// Fourteen redirects that each set a hundred cookies of 4 KB for the service's host: the
// jar keeps fifty, and no request carries a Cookie header over 64 KiB.
TEST_F(HttpClientTest, CookiesOfARedirectChainStayWithinTheirBounds)
{
    std::vector<TScriptedAnswer> script;
    for (int r = 0; r < 14; ++r) {
        std::vector<std::string> headers {"Location: /r" + std::to_string(r)};
        for (int i = 0; i < 100; ++i)
            headers.push_back("Set-Cookie: r" + std::to_string(r) + "c" + std::to_string(i) + "="
                              + std::string(4000, 'v'));
        script.push_back({TScriptedHttpServer::answer(307, "Temporary Redirect", headers)});
    }
    script.push_back({ok("done")});
    EXPECT_EQ(ServeGuarded(script), "done");
    const std::vector<std::string> requests = FServer.requestBytes();
    ASSERT_EQ(requests.size(), 15u);
    for (std::size_t r = 1; r < requests.size(); ++r) {
        const std::size_t at = requests[r].find("\r\nCookie: ");
        ASSERT_NE(at, std::string::npos) << "request " << r;
        const std::size_t end = requests[r].find("\r\n", at + 2);
        const std::string value = requests[r].substr(at + 10, end - at - 10);
        EXPECT_LE(value.size(), TCookieJar::kMaxHeaderBytes) << "request " << r;
        // Sixteen of the newest fifty fit: the newest answer's last sixteen cookies.
        EXPECT_EQ(value.rfind("r" + std::to_string(r - 1) + "c84=", 0), 0u) << "request " << r;
    }
}

} // namespace
