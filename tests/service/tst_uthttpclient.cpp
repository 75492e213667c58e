// SPDX-License-Identifier: MIT
// The HTTP/1.0 client against the scripted server over real sockets on 127.0.0.1.
#include "THttpClientFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Serve answers with the one scripted body, and the server records exactly one request, byte for
// byte what Post builds for the path. The multipart body's Size() must match the bytes built for
// it. That length is 176 fixed bytes plus the track path and the track contents, so any change to
// the part framing shows up here.
TEST_F(HttpClientTest, SendsTheExactPost)
{
    EXPECT_EQ(Serve({{ok("<html>hola</html>")}}), "<html>hola</html>");
    ASSERT_EQ(FServer.requestBytes(), std::vector<std::string> {Post("/prebabel_e.asp")});
    EXPECT_EQ(FBody->Size(), BodyBytes().size());
    EXPECT_EQ(BodyBytes().size(), 176 + FTrackPath.size() + kTrack.size());
}

// The client resolves localhost to reach the server. The Host header still spells the name as
// written, with its port, and the request line keeps both the subdirectory and the query.
TEST_F(HttpClientTest, HostNameResolvedToIpv4KeepsItsSpelling)
{
    FServer.script({{ok("x")}});
    FServer.start();
    EXPECT_EQ(FClient.Post("http://localhost:" + std::to_string(FServer.port())
                               + "/sub/prebabel_e.asp?a=1",
                           *FBody),
              "x");
    const std::string request = FServer.requestBytes().at(0);
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /sub/prebabel_e.asp?a=1 HTTP/1.0");
    EXPECT_NE(request.find("\r\nHost: localhost:" + std::to_string(FServer.port()) + "\r\n"),
              std::string::npos);
}

// 301, 307 and 308 each resend the same POST, body included. The relative "dos/tres?x=1" resolves
// against /uno, giving /dos/tres?x=1. The 308 carries an absolute URL on the same server.
TEST_F(HttpClientTest, PermanentAndTemporaryRedirectsRepeatTheIdenticalPost)
{
    FServer.start(); // the absolute Location needs the port
    FServer.script({{redirect(301, "/uno")},
                    {redirect(307, "dos/tres?x=1")},
                    {redirect(308, "http://" + HostPort() + "/cuatro")},
                    {ok("final")}});
    EXPECT_EQ(FClient.Post(FServer.baseUrl() + "prebabel_e.asp", *FBody), "final");
    EXPECT_EQ(FServer.requestBytes(),
              (std::vector<std::string> {Post("/prebabel_e.asp"), Post("/uno"),
                                         Post("/dos/tres?x=1"), Post("/cuatro")}));
}

// Once a 302 has turned the POST into a GET, later 301 and 307 answers keep the GET. They do not
// bring the POST back, so every follow-up compares equal to Get().
TEST_F(HttpClientTest, FoundAndSeeOtherTurnIntoGetKeepingContentType)
{
    EXPECT_EQ(Serve({{redirect(302, "/a")},
                     {redirect(301, "/b")},
                     {redirect(303, "/c")},
                     {redirect(307, "/d")},
                     {ok("fin")}}),
              "fin");
    EXPECT_EQ(FServer.requestBytes(),
              (std::vector<std::string> {Post("/prebabel_e.asp"), Get("/a"), Get("/b"), Get("/c"),
                                         Get("/d")}));
}

// One redirect-resolution case. The follow-up's request target is checked against the base
// /carpeta/prebabel_e.asp?q=1.
struct LocationCase
{
    // Becomes the suffix of the generated test name.
    const char *name;
    int status; // of the answer carrying Location
    const char *location; // "{HP}" stands for 127.0.0.1:port
    const char *target; // request line target of the follow-up
};

class LocationFollowing : public HttpClientTest, public testing::WithParamInterface<LocationCase>
{
};

TEST_P(LocationFollowing, ResolvesAgainstTheCurrentAddress)
{
    const LocationCase c = GetParam();
    FServer.start();
    // The port is known only now; the script, set before the first request, takes it.
    std::string location = c.location;
    // Only the first "{HP}" is replaced; 4 is the length of "{HP}". Locations without it are used
    // as written.
    if (const std::size_t at = location.find("{HP}"); at != std::string::npos)
        location.replace(at, 4, HostPort());
    // The Location header goes on whatever status the case gives, not only 3xx. The second answer
    // ends the chain.
    FServer.script({{TScriptedHttpServer::answer(c.status, "X", {"Location: " + location}, "b")},
                    {ok("done")}});
    EXPECT_EQ(FClient.Post(FServer.baseUrl() + "carpeta/prebabel_e.asp?q=1", *FBody), "done");
    const auto requests = FServer.requestBytes();
    ASSERT_EQ(requests.size(), 2u);
    // Only the request line up to " HTTP/1.0" is compared. 302 and 303 must switch to GET; every
    // other status here (301, 307, 200, 201, 304) must keep POST.
    EXPECT_EQ(requests[1].substr(0, requests[1].find(" HTTP/1.0\r\n")),
              std::string(c.status == 302 || c.status == 303 ? "GET " : "POST ") + c.target);
}

// DotSegments traced: from /carpeta/, ".." climbs to /, "x/./y/../z.asp" collapses to /x/z.asp,
// and the query ?k stays. QueryOnly keeps the current path and swaps only the query. NetworkPath
// keeps the scheme and takes host and path from "//". UnsafeBytesEncoded percent-encodes each byte
// in uppercase hex: space %20, tab %09, 0x01 %01, the two bytes of é as %C3%A9, and CR as %0D.
// That keeps the CR inside the target instead of ending the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocationFollowing,
    testing::Values(LocationCase {"Relative", 301, "otro.asp", "/carpeta/otro.asp"},
                    LocationCase {"DotSegments", 301, "../x/./y/../z.asp?k", "/x/z.asp?k"},
                    LocationCase {"AbsolutePath", 302, "/raiz?v=2", "/raiz?v=2"},
                    LocationCase {"QueryOnly", 307, "?otra=1", "/carpeta/prebabel_e.asp?otra=1"},
                    LocationCase {"NetworkPath", 303, "//{HP}/red", "/red"},
                    LocationCase {"Absolute", 301, "http://{HP}/abs", "/abs"},
                    LocationCase {"FragmentDropped", 301, "/f#frag", "/f"},
                    LocationCase {"OkWithLocation", 200, "/tras-200", "/tras-200"},
                    LocationCase {"CreatedWithLocation", 201, "/tras-201", "/tras-201"},
                    LocationCase {"NotModifiedWithLocation", 304, "/tras-304", "/tras-304"},
                    LocationCase {"UnsafeBytesEncoded", 301, "/a b\tc\x01\xc3\xa9\rX: y",
                                  "/a%20b%09c%01%C3%A9%0DX:%20y"}),
    [](const auto &info) { return info.param.name; });

// Twenty redirects are scripted, but the client must stop after fifteen requests. The fifteenth
// answer, still a redirect, raises the limit error, which carries the count, that answer's status
// line and "host:port: request 15".
TEST_F(HttpClientTest, FifteenRedirectsEndTheFifteenthRequestWithTheRedirectLimit)
{
    std::vector<TScriptedAnswer> script;
    script.reserve(20);
    for (int i = 0; i < 20; ++i)
        script.push_back({redirect(301, "/r" + std::to_string(i))});
    try {
        Serve(script);
        // ADD_FAILURE rather than FAIL, so the request count below is still checked when no
        // exception comes.
        ADD_FAILURE() << "no redirect limit";
    } catch (const THttpRedirectLimitError &e) {
        EXPECT_EQ(e.Requests(), 15);
        EXPECT_EQ(e.StatusLine(), "HTTP/1.1 301 Moved");
        EXPECT_NE(std::string(e.what()).find(HostPort() + ": request 15"), std::string::npos)
            << e.what();
    }
    // No sixteenth request may reach the server.
    EXPECT_EQ(FServer.requests().size(), 15u);
}

// Fourteen redirects plus a final answer make exactly fifteen requests. That is the most allowed,
// so it must succeed.
TEST_F(HttpClientTest, FourteenRedirectsThenAnAnswerIsFollowedToTheEnd)
{
    std::vector<TScriptedAnswer> script;
    script.reserve(15);
    for (int i = 0; i < 14; ++i)
        script.push_back({redirect(302, "/r" + std::to_string(i))});
    script.push_back({ok("la decimoquinta")});
    EXPECT_EQ(Serve(script), "la decimoquinta");
    EXPECT_EQ(FServer.requests().size(), 15u);
}

// The redirect points at a second server. The follow-up must name that server's port in Host, and
// because 301 keeps POST, it must end with the whole multipart body.
TEST_F(HttpClientTest, RedirectToAnotherServerCarriesItsHost)
{
    TScriptedHttpServer other;
    other.script({{ok("del otro")}});
    other.start();
    EXPECT_EQ(Serve({{redirect(301, other.baseUrl() + "x")}}), "del otro");
    const std::string request = other.requestBytes().at(0);
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(other.port()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(request.substr(request.size() - BodyBytes().size()), BodyBytes());
}

// The redirect promises 100 body bytes, sends 10 ("only ten..") and stalls. The client must stop
// waiting, drop that connection and send the follow-up POST on a new one.
TEST_F(HttpClientTest, StalledRedirectBodyIsGivenUpAndFollowed)
{
    // Content-Length promises more than arrives and the server then goes quiet.
    const std::string stalled = "HTTP/1.1 301 Moved\r\nLocation: /siguiente\r\n"
                                "Connection: keep-alive\r\nContent-Length: 100\r\n\r\nonly ten..";
    EXPECT_EQ(Serve({{stalled, TAfter::Stall}, {ok("tras la espera")}}), "tras la espera");
    const auto requests = FServer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Bytes, Post("/siguiente"));
    EXPECT_NE(requests[1].Connection, requests[0].Connection);
}

struct CookieCase
{
    // Becomes the suffix of the generated test name.
    const char *name;
    std::vector<std::string> setCookies; // header lines of the first (redirect) answer
    const char *expected; // Cookie value on the follow-up, "" = no header
};

class CookieCarrying : public HttpClientTest, public testing::WithParamInterface<CookieCase>
{
};

// The lambda appends Location after the case's Set-Cookie lines, so cookies and redirect arrive in
// one 302 answer. Both GET follow-ups, /dir/next and then /dir/last after the 307, must carry the
// same Cookie value. The first POST carries none.
TEST_P(CookieCarrying, FollowUpCarriesTheKeptCookiesLast)
{
    const CookieCase c = GetParam();
    EXPECT_EQ(Serve({{TScriptedHttpServer::answer(
                         302, "Found",
                         [&] {
                             auto h = c.setCookies;
                             h.emplace_back("Location: /dir/next");
                             return h;
                         }(),
                         "")},
                     {redirect(307, "/dir/last")},
                     {ok("ok")}}),
              "ok");
    EXPECT_EQ(FServer.requestBytes(),
              (std::vector<std::string> {Post("/prebabel_e.asp"), Get("/dir/next", c.expected),
                                         Get("/dir/last", c.expected)}));
}

// The cases show what the jar does with each cookie. Names are matched without regard to case, and
// set-cookie2 counts. Attributes are stripped, and values are joined with "; " in arrival order. A
// cookie is dropped if its value is empty, if it is Secure (the connection is plain HTTP), if it
// has Max-Age=0 or a past Expires, or if its Domain is not the server's address. Path=/di does not
// match /dir/next, while Path=/dir does.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieCarrying,
    testing::Values(
        CookieCase {"One", {"Set-Cookie: ses=abc"}, "ses=abc"},
        CookieCase {"SeveralAndCookie2",
                    {"Set-Cookie: a=1; Path=/", "set-cookie2: b=2; Version=1", "SET-COOKIE: c=3"},
                    "a=1; b=2; c=3"},
        CookieCase {
            "EmptySecureExpiredLeftOut",
            {"Set-Cookie: vacio=", "Set-Cookie: seg=1; Secure", "Set-Cookie: viejo=1; Max-Age=0",
             "Set-Cookie: antiguo=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "Set-Cookie: bueno=1"},
            "bueno=1"},
        CookieCase {"ForeignDomainDropped",
                    {"Set-Cookie: a=1; Domain=torvel.example", "Set-Cookie: b=2; Domain=0.0.1"},
                    ""},
        CookieCase {"OwnAddressAsDomain", {"Set-Cookie: a=1; Domain=127.0.0.1"}, "a=1"},
        CookieCase {"PathMustMatch",
                    {"Set-Cookie: a=1; Path=/dir", "Set-Cookie: b=2; Path=/di",
                     "Set-Cookie: c=3; Path=/otro"},
                    "a=1"}),
    [](const auto &info) { return info.param.name; });

// Cookies set during Serve's chain must not ride along on a later Post from the same client. The
// second POST arrives with no Cookie header.
TEST_F(HttpClientTest, CookiesLastOnlyForOnePost)
{
    Serve({{redirect(302, "/next", {"Set-Cookie: s=1"})}, {ok("uno")}, {ok("dos")}});
    EXPECT_EQ(FClient.Post(FServer.baseUrl() + "prebabel_e.asp", *FBody), "dos");
    const auto requests = FServer.requestBytes();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], Get("/next", "s=1"));
    EXPECT_EQ(requests[2], Post("/prebabel_e.asp"));
}

struct AnswerCase
{
    const char *name;
    std::vector<TScriptedAnswer> script;
    std::string body; // expected answer text
};

class AnswerReading : public HttpClientTest, public testing::WithParamInterface<AnswerCase>
{
};

// Each case's script is served, and the returned body must equal the expected text exactly.
TEST_P(AnswerReading, ReturnsTheBodyAsReceived)
{
    EXPECT_EQ(Serve(GetParam().script), GetParam().body);
}

// "X: " and this make a header line of exactly the longest accepted length.
const std::string kLongLine(THttpClient::kMaxLineLength - 3, 'v');

// ContentLengthStopsEarly returns after the 3 declared bytes despite the stall and ignores the
// rest. Chunked skips the ";ext=1" extension, reads hex A as 10 bytes and consumes the trailer.
// LengthZero and 204 return without waiting for more bytes. HeaderNamesIgnoreCase drops the "NOT"
// past the declared 2 bytes. ContinueSkipped skips each 100 answer with its headers. The two
// encoding cases return compressed and binary bytes untouched. The last two discard a redirect's
// body and follow on.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerReading,
    testing::Values(
        AnswerCase {"ContentLength", {{ok("hello")}}, "hello"},
        AnswerCase {"ContentLengthStopsEarly",
                    {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nhello", TAfter::Stall}},
                    "hel"},
        AnswerCase {
            "ShortBodyKept", {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"}}, "hello"},
        AnswerCase {"ReadToClose",
                    {{"HTTP/1.0 200 OK\r\n\r\nall of it\r\n", TAfter::Close}},
                    "all of it\r\n"},
        AnswerCase {"ReadToCloseDripped",
                    {{"HTTP/1.0 200 OK\r\nServer: x\r\n\r\ngoteo lento", TAfter::Close, 2, 3}},
                    "goteo lento"},
        AnswerCase {"Chunked",
                    {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
                      "6;ext=1\r\n world\r\nA\r\n0123456789\r\n0\r\nTrailer: t\r\n\r\n",
                      TAfter::Stall}},
                    "hello world0123456789"},
        AnswerCase {"ChunkedAmongOtherCodings",
                    {{"HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, Chunked\r\n\r\n"
                      "3\r\nabc\r\n0\r\n\r\n",
                      TAfter::Stall}},
                    "abc"},
        AnswerCase {"ChunkedDripped",
                    {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\ngota\r\n0\r\n\r\n",
                      TAfter::Stall, 1, 1}},
                    "gota"},
        AnswerCase {"LengthZeroDoesNotWait",
                    {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", TAfter::Stall}},
                    ""},
        AnswerCase {
            "NoContentDoesNotWait", {{"HTTP/1.1 204 No Content\r\n\r\n", TAfter::Stall}}, ""},
        AnswerCase {"LfLineEnds", {{"HTTP/1.1 200 OK\nContent-Length: 2\n\nok"}}, "ok"},
        AnswerCase {
            "HeaderNamesIgnoreCase", {{"HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh: 2\r\n\r\nokNOT"}}, "ok"},
        AnswerCase {"ContinueSkipped",
                    {{"HTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
                      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
                    "ok"},
        AnswerCase {"CreatedBody", {{TScriptedHttpServer::answer(201, "Created", {}, "c")}}, "c"},
        AnswerCase {"ContentEncodingNotUndone",
                    {{ok(std::string("\x1f\x8b\x08\0", 4), {"Content-Encoding: gzip"})}},
                    std::string("\x1f\x8b\x08\0", 4)},
        AnswerCase {"BytesKept",
                    {{ok(std::string("a\0\r\n\xe9\xff", 6))}},
                    std::string("a\0\r\n\xe9\xff", 6)},
        AnswerCase {"LongestHeaderLineAccepted",
                    {{"HTTP/1.1 200 OK\r\nX: " + kLongLine + "\r\nContent-Length: 1\r\n\r\n!"}},
                    "!"},
        AnswerCase {"RedirectBodyWithoutLengthDiscarded",
                    {{"HTTP/1.0 301 Moved\r\nLocation: /b\r\n\r\nthrown away", TAfter::Close},
                     {ok("kept")}},
                    "kept"},
        AnswerCase {"ChunkedRedirectBodyDiscarded",
                    {{"HTTP/1.1 301 Moved\r\nLocation: /b\r\nConnection: keep-alive\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
                      TAfter::Keep},
                     {ok("kept")}},
                    "kept"}),
    [](const auto &info) { return info.param.name; });

// One failing answer, and what the raised exception must say about it.
struct FailureCase
{
    // Becomes the suffix of the generated test name.
    const char *name;
    std::vector<TScriptedAnswer> script;
    const char *message; // must occur in the exception's message
    int status; // of the THttpProtocolError, 0 for other failures
};

class AnswerFailure : public HttpClientTest, public testing::WithParamInterface<FailureCase>
{
};

// THttpProtocolError is caught first: its status must match, and its status line must equal the
// expected text exactly. Any other std::runtime_error must come from a case with status 0. Either
// message must name host:port.
TEST_P(AnswerFailure, FailsThePostSayingWhereAndWhy)
{
    const FailureCase c = GetParam();
    try {
        const std::string body = Serve(c.script);
        FAIL() << "no exception, answer \"" << body << "\"";
    } catch (const THttpProtocolError &e) {
        EXPECT_EQ(e.Status(), c.status);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(HostPort()), std::string::npos) << e.what();
        EXPECT_EQ(e.StatusLine(), c.message);
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(c.status, 0) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(HostPort()), std::string::npos) << e.what();
    }
}

// A 304 without Location fails, unlike the followed NotModifiedWithLocation case, and a 101 fails
// instead of being skipped like 100. StatusLineTooLong is 13 + 16380 = 16393 bytes;
// HeaderLineTooLong is one 'v' past the accepted line. A line with no LF must fail at the bound
// rather than wait. An empty script closes the connection before any status line. A Content-Length
// of -1 and the chunk size "zz" are rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFailure,
    testing::Values(
        FailureCase {"NotModified",
                     {{TScriptedHttpServer::answer(304, "Not Modified")}},
                     "HTTP/1.1 304 Not Modified",
                     304},
        FailureCase {"Unauthorized",
                     {{TScriptedHttpServer::answer(401, "Unauthorized",
                                                   {"WWW-Authenticate: Basic realm=x"})}},
                     "HTTP/1.1 401 Unauthorized",
                     401},
        FailureCase {"ProxyAuth",
                     {{TScriptedHttpServer::answer(407, "Proxy Auth")}},
                     "HTTP/1.1 407 Proxy Auth",
                     407},
        FailureCase {"NotFound",
                     {{TScriptedHttpServer::answer(404, "Not Found", {}, "no")}},
                     "HTTP/1.1 404 Not Found",
                     404},
        FailureCase {"ServerError",
                     {{TScriptedHttpServer::answer(500, "Internal")}},
                     "HTTP/1.1 500 Internal",
                     500},
        FailureCase {"SwitchingProtocols",
                     {{"HTTP/1.1 101 Switching\r\n\r\n", TAfter::Stall}},
                     "HTTP/1.1 101 Switching",
                     101},
        FailureCase {"AfterRedirect",
                     {{redirect(301, "/x")}, {TScriptedHttpServer::answer(404, "Not Found")}},
                     "HTTP/1.1 404 Not Found",
                     404},
        FailureCase {"ErrorWithoutEndDoesNotHang",
                     {{"HTTP/1.1 500 Oops\r\n\r\npartial", TAfter::Stall}},
                     "HTTP/1.1 500 Oops",
                     500},
        FailureCase {"RedirectWithoutLocation",
                     {{TScriptedHttpServer::answer(301, "Moved")}},
                     "HTTP/1.1 301 Moved",
                     301},
        FailureCase {"StatusLineTooLong",
                     {{"HTTP/1.1 200 " + std::string(16380, 'x') + "\r\n\r\n"}},
                     "longer than 16384",
                     0},
        FailureCase {"HeaderLineTooLong",
                     {{"HTTP/1.1 200 OK\r\nX: " + kLongLine + "v\r\n\r\n"}},
                     "longer than 16384",
                     0},
        FailureCase {"EndlessLineWithoutLf",
                     {{"HTTP/1.1 200 OK\r\nX: " + std::string(40000, 'y'), TAfter::Stall}},
                     "longer than 16384",
                     0},
        FailureCase {"ClosedBeforeStatusLine", {}, "closed before the status line", 0},
        FailureCase {
            "ClosedInHeaders", {{"HTTP/1.1 200 OK\r\nContent-Le"}}, "closed inside the headers", 0},
        FailureCase {"NotHttp", {{"SSH-2.0-OpenSSH\r\n\r\n"}}, "malformed status line", 0},
        FailureCase {"BadContentLength",
                     {{"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"}},
                     "bad Content-Length",
                     0},
        FailureCase {"BadChunk",
                     {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}},
                     "bad chunk size",
                     0}),
    [](const auto &info) { return info.param.name; });

// Keep-alive is recognised from Connection or Proxy-Connection, in any case and with surrounding
// blanks. Then all four requests, including the separate later Post, share the first connection.
TEST_F(HttpClientTest, KeptConnectionIsReused)
{
    EXPECT_EQ(Serve({{redirect(301, "/b", {"Connection: keep-alive"}), TAfter::Keep},
                     {redirect(302, "/c", {"Proxy-Connection:  Keep-Alive "}), TAfter::Keep},
                     {ok("fin", {"Connection: Keep-Alive"}), TAfter::Keep},
                     {ok("again")}}),
              "fin");
    // The connection outlives the post and serves the client's next one.
    EXPECT_EQ(FClient.Post(FServer.baseUrl() + "prebabel_e.asp", *FBody), "again");
    // One connection in all: no request opened another.
    EXPECT_EQ(FServer.connectionCount(), 1);
    for (const TRecordedRequest &r : FServer.requests())
        EXPECT_EQ(r.Connection, 0);
}

// "Connection: close" or no keep-alive header makes the client close after each answer, even
// though the server would keep the connection. So three answers take three connections.
TEST_F(HttpClientTest, ConnectionWithoutKeepAliveIsClosed)
{
    EXPECT_EQ(Serve({{redirect(301, "/b", {"Connection: close"}), TAfter::Keep},
                     {redirect(301, "/c"), TAfter::Keep},
                     {ok("fin")}}),
              "fin");
    EXPECT_EQ(FServer.connectionCount(), 3);
}

// The server closes the kept connection after the redirect. Reusing it fails, so the client
// reopens once and resends POST /b on connection 1. ASSERT_GE allows the failed attempt to be
// recorded as well.
TEST_F(HttpClientTest, KeptConnectionClosedMeanwhileIsReopenedOnce)
{
    EXPECT_EQ(Serve({{redirect(301, "/b", {"Connection: keep-alive"}), TAfter::Close},
                     {ok("reabierta")}}),
              "reabierta");
    const auto requests = FServer.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().Bytes, Post("/b"));
    EXPECT_EQ(requests.back().Connection, 1);
}

// The retry also meets a close, so the post fails. The second connection must be the last one
// opened.
TEST_F(HttpClientTest, ReopenedConnectionFailingAgainFailsThePost)
{
    // After the redirect the script is used up: the reopened connection is closed unanswered.
    EXPECT_THROW(Serve({{redirect(301, "/b", {"Connection: keep-alive"}), TAfter::Close}}),
                 std::runtime_error);
    EXPECT_EQ(FServer.connectionCount(), 2);
}

// A close on a freshly opened connection is not retried. It fails with THttpAnswerError after a
// single connection.
TEST_F(HttpClientTest, FreshConnectionClosedIsNotRetried)
{
    EXPECT_THROW(Serve({}), THttpAnswerError);
    EXPECT_EQ(FServer.connectionCount(), 1);
}

TEST_F(HttpClientTest, RefusedConnectionNamesHostAndPort)
{
    int port;
    {
        TScriptedHttpServer gone;
        gone.start();
        port = gone.port();
    }
    try {
        FClient.Post("http://127.0.0.1:" + std::to_string(port) + "/prebabel_e.asp", *FBody);
        FAIL() << "no exception";
    } catch (const THttpConnectionError &e) {
        EXPECT_EQ(e.Step(), TSocketError::TKind::Connect);
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port)),
                  std::string::npos)
            << e.what();
    }
}

// https, ftp and text that is not a URL are each rejected with THttpAddressError before any
// connection is opened.
TEST_F(HttpClientTest, OnlyPlainHttpAddresses)
{
    FServer.start();
    for (const std::string &url : {"https://127.0.0.1:" + std::to_string(FServer.port()) + "/x",
                                   std::string("ftp://127.0.0.1/x"), std::string("no address")})
        EXPECT_THROW(FClient.Post(url, *FBody), THttpAddressError) << url;
    EXPECT_EQ(FServer.connectionCount(), 0);
}

// A redirect to https is not followed. The post fails after the first request alone.
TEST_F(HttpClientTest, RedirectToHttpsFails)
{
    EXPECT_THROW(Serve({{redirect(301, "https://127.0.0.1/seguro")}, {ok("never")}}),
                 THttpAddressError);
    EXPECT_EQ(FServer.requests().size(), 1u);
}

} // namespace
