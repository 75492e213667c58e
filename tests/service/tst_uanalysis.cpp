// SPDX-License-Identifier: MIT
// One analysis (Analyze) against the scripted server: what goes on the wire, the analysis
// result, the "trv.html" copy in the folder it is given, and what a failure leaves.
#include "TTempDir.h"
#include "TTestSystem.h"
#include "UAnalysis.h"
#include "UTScriptedHttpServer.h"
#include "UTrvCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

// Each test gets a fresh tracks folder, a fresh temporary folder for the copy, and its own
// scripted server. StartServer loads the script before starting the server, so the answers are in
// place when the first connection arrives.
class AnalysisTest : public testing::Test
{
protected:
    void StartServer(std::vector<TScriptedAnswer> script)
    {
        FServer.script(std::move(script));
        FServer.start();
    }
    // The copy folder is passed with a trailing slash, so Analyze writes the copy at the path
    // TrvPath gives.
    TAnalysisResult Run(const std::string &trackPath)
    {
        return Analyze(trackPath, FServer.baseUrl(), FTemp.Path() + "/");
    }
    // Where a successful analysis, or one with no track, is expected to leave its copy.
    std::string TrvPath() const { return FTemp.Path() + "/trv.html"; }

    TTempDir FDir; // the tracks
    TTempDir FTemp; // the temporary folder
    // The tests check what reached this server through requestBytes, requests and connectionCount.
    TScriptedHttpServer FServer;
};

// A file name beyond ASCII, sent as its bytes: the file system's own (Latin-1 here), or
// UTF-8 on Windows, where every path is UTF-8 inside the program.
#if defined(_WIN32)
const char kEightBitName[] = "ruta\xc3\xa9\xc3\xb1.gpx";
#else
const char kEightBitName[] = "ruta\xe9\xf1.gpx";
#endif

// Each case is one track file. before and after wrap its path in characters that the analysis must
// strip or keep, and sentName is what the part header must show once "{D}" is replaced by the
// tracks folder.
struct RequestCase
{
    // The instantiation's lambda turns this into the test name, so it may hold only letters,
    // digits and underscores.
    const char *name;
    std::string fileName;
    std::string content;
    std::string before, after; // around the path handed over
    std::string sentName; // file name as the part header carries it ("{D}": the folder)
};

class AnalysisRequest : public AnalysisTest, public testing::WithParamInterface<RequestCase>
{
};

// The boundary is read back from the wire, and the whole expected request is built around it and
// compared byte for byte: request line, headers in this order, and the multipart body.
TEST_P(AnalysisRequest, PostsTheTrackByteForByte)
{
    const RequestCase c = GetParam();
    // Quotes, line breaks and eight-bit bytes are not accepted as file names by every file system,
    // so such cases are skipped there rather than failed.
    if (!FileSystemTakesName(c.fileName))
        GTEST_SKIP() << "no such file name here";
    // The page has no links, so only FPagina has anything to check.
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "<p>sin enlaces</p>")}});
    const std::string path = FDir.Write(c.fileName, c.content);
    const TAnalysisResult result = Run(c.before + path + c.after);
    EXPECT_EQ(result.ErrorMessage(), "");
    EXPECT_EQ(result.FPagina, "<p>sin enlaces</p>");

    const auto requests = FServer.requestBytes();
    ASSERT_EQ(requests.size(), 1u);
    std::smatch m;
    // The boundary is eight dashes followed by 15 digits. Capturing it lets the expected body be
    // rebuilt without knowing how the boundary is chosen.
    ASSERT_TRUE(std::regex_search(requests[0], m, std::regex("boundary=(-{8}[0-9]{15})\r\n")));
    const std::string boundary = m[1];
    std::string sentName = c.sentName;
    sentName.replace(sentName.find("{D}"), 3, FDir.Path());
    // The file part carries the raw track content between the part header and the closing
    // boundary. The size of this whole body is what Content-Length must equal.
    const std::string body = "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"fichero\"; filename=\"" + sentName
        + "\"\r\nContent-Type: file\r\nContent-Transfer-Encoding: binary\r\n\r\n" + c.content
        + "\r\n--" + boundary + "--\r\n";
    const std::string expected = "POST /prebabel_e.asp HTTP/1.0\r\n"
                                 "Connection: keep-alive\r\n"
                                 "Content-Type: multipart/form-data; boundary="
        + boundary + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nHost: 127.0.0.1:" + std::to_string(FServer.port())
        + "\r\nAccept: text/html, */*\r\n"
          "Accept-Encoding: identity\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"
        + body;
    EXPECT_EQ(requests[0], expected);
}

// In BlanksAroundTrimmed the leading " \t " and the trailing blanks, CR LF and \x01 are all
// removed from the path. In QuoteAndNewlineEscaped the quote, LF and CR in the name reach the
// header percent-encoded as %22, %0A and %0D. In EightBitName the content holds a NUL and a 0xff
// byte, which must pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisRequest,
    testing::Values(RequestCase {"Plain", "ruta.gpx", "<gpx>\n</gpx>\n", "", "", "{D}/ruta.gpx"},
                    RequestCase {"EmptyTrack", "vacia.plt", "", "", "", "{D}/vacia.plt"},
                    RequestCase {"BlanksAroundTrimmed", "ruta.trk", "t", " \t ", "  \r\n\x01",
                                 "{D}/ruta.trk"},
                    RequestCase {"BlankInsideKept", "mi ruta.crs", "c", "", "", "{D}/mi ruta.crs"},
                    RequestCase {"QuoteAndNewlineEscaped", "a\"b\nc\r.tcx", "x", "", "",
                                 "{D}/a%22b%0Ac%0D.tcx"},
                    RequestCase {"EightBitName", kEightBitName, std::string("\0\xff", 2), "", "",
                                 std::string("{D}/") + kEightBitName}),
    [](const auto &info) { return info.param.name; });

// The form address is resolved against a base that has a path, so "torvel/" plus "prebabel_e.asp"
// gives the request target /torvel/prebabel_e.asp.
TEST_F(AnalysisTest, PostsToTheBaseAddressGiven)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "p")}});
    const TAnalysisResult result
        = Analyze(FDir.Write("ruta.gpx", "r"), FServer.baseUrl() + "torvel/", FTemp.Path() + "/");
    EXPECT_EQ(result.ErrorMessage(), "");
    const std::string request = FServer.requestBytes().at(0);
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /torvel/prebabel_e.asp HTTP/1.0");
}

// The page mixes LF, CR LF, a lone CR and a NUL. FPagina keeps every byte, and the links resolve
// against the base address: "../analizado_ifr.asp?id=9" becomes baseUrl +
// "analizado_ifr.asp?id=9".
TEST_F(AnalysisTest, KeepsTheAnswerAndWritesTheCopy)
{
    const std::string page = "<html>\n<a href=\"../analizado_ifr.asp?id=9\">Ver</a>\r\n"
                             "<a href=\"../analizado_pdf.asp?id=9\">PDF</a>\rfin"
        + std::string(1, '\0') + "tras el nulo\n";
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, page)}});
    const TAnalysisResult result = Run(FDir.Write("ruta.gpx", "r"));
    EXPECT_EQ(result.ErrorMessage(), "");
    EXPECT_EQ(result.FPagina, page);
    EXPECT_EQ(result.FUrlResultado, FServer.baseUrl() + "analizado_ifr.asp?id=9");
    EXPECT_EQ(result.FUrlPDF, FServer.baseUrl() + "analizado_pdf.asp?id=9");
    // Every line ending in the copy becomes CR LF, and the copy stops at the NUL. "tras el nulo"
    // is dropped, and "fin" gets a CR LF of its own.
    EXPECT_EQ(ReadWholeFile(TrvPath()),
              "<html>\r\n<a href=\"../analizado_ifr.asp?id=9\">Ver</a>\r\n"
              "<a href=\"../analizado_pdf.asp?id=9\">PDF</a>\r\nfin\r\n");
}

struct NoRequestCase
{
    const char *name;
    std::string path; // "{D}": a fresh folder
};

class AnalysisWithoutTrack : public AnalysisTest, public testing::WithParamInterface<NoRequestCase>
{
};

// A path that names no sendable file is not an error. Nothing is sent, the result stays empty, and
// an empty trv.html is still written.
TEST_P(AnalysisWithoutTrack, MakesNoRequestAndWritesAnEmptyCopy)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "never")}});
    std::string path = GetParam().path;
    // Only the folder cases carry "{D}"; Empty and OnlyBlanks are passed as they stand.
    if (const std::size_t at = path.find("{D}"); at != std::string::npos)
        path.replace(at, 3, FDir.Path());
    const TAnalysisResult result = Run(path);
    EXPECT_EQ(result.ErrorMessage(), "");
    EXPECT_EQ(result.FPagina, "");
    EXPECT_EQ(result.FUrlResultado, "");
    EXPECT_EQ(result.FUrlPDF, "");
    EXPECT_EQ(FServer.connectionCount(), 0);
    ASSERT_TRUE(std::filesystem::exists(TrvPath()));
    EXPECT_EQ(std::filesystem::file_size(TrvPath()), 0u);
}

// FolderWithSlash shows that blanks around the path and a trailing slash still leave it naming the
// folder.
INSTANTIATE_TEST_SUITE_P(Cases, AnalysisWithoutTrack,
                         testing::Values(NoRequestCase {"Empty", ""},
                                         NoRequestCase {"OnlyBlanks", " \t\r\n "},
                                         NoRequestCase {"Folder", "{D}"},
                                         NoRequestCase {"FolderWithSlash", " {D}/ "},
                                         NoRequestCase {"Missing", "{D}/no-existe.gpx"}),
                         [](const auto &info) { return info.param.name; });

// A count of zero or less gives an empty string.
std::string repeated(const std::string &text, int times)
{
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

// Whether failure, rethrown, is caught as a Cause.
template<class Cause> bool failedWith(const std::exception_ptr &failure)
{
    // A null exception_ptr means there was no failure, which counts as not caught.
    if (!failure)
        return false;
    try {
        // Rethrowing is how the dynamic type behind an exception_ptr is tested. catch (...) keeps
        // any other type from escaping the helper.
        std::rethrow_exception(failure);
    } catch (const Cause &) {
        return true;
    } catch (...) {
        return false;
    }
}

struct FailingCase
{
    const char *name;
    std::vector<TScriptedAnswer> script;
    const char *reason; // occurs in ErrorMessage()
    // One of the failedWith instantiations, which checks the type that FFailure holds.
    bool (*cause)(const std::exception_ptr &); // the class FFailure is caught as
};

class AnalysisFailure : public AnalysisTest, public testing::WithParamInterface<FailingCase>
{
};

// When the HTTP exchange fails, trv.html is not written at all, unlike the no-track cases, where
// an empty one is written.
TEST_P(AnalysisFailure, EndsWithEmptyResultAndNoCopy)
{
    StartServer(GetParam().script);
    const TAnalysisResult result = Run(FDir.Write("ruta.gpx", "r"));
    EXPECT_NE(result.ErrorMessage().find(GetParam().reason), std::string::npos)
        << result.ErrorMessage();
    EXPECT_TRUE(GetParam().cause(result.FFailure)) << result.ErrorMessage();
    EXPECT_EQ(result.FPagina, "");
    EXPECT_EQ(result.FUrlResultado, "");
    EXPECT_EQ(result.FUrlPDF, "");
    EXPECT_FALSE(std::filesystem::exists(TrvPath()));
}

// 304 and 401 fail as protocol errors just as 404 does. An empty script has the server close
// without answering. EndlessHead sends 1001 header lines and then stalls, so the client has to
// stop at its 1000-line limit instead of waiting.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisFailure,
    testing::Values(
        FailingCase {"NotFound",
                     {{TScriptedHttpServer::answer(404, "Not Found", {}, "x")}},
                     "HTTP/1.1 404 Not Found",
                     failedWith<THttpProtocolError>},
        FailingCase {"NotModified",
                     {{TScriptedHttpServer::answer(304, "Not Modified")}},
                     "304",
                     failedWith<THttpProtocolError>},
        FailingCase {"Unauthorized",
                     {{TScriptedHttpServer::answer(401, "Unauthorized")}},
                     "401",
                     failedWith<THttpProtocolError>},
        FailingCase {
            "ClosedUnanswered", {}, "closed before the status line", failedWith<THttpAnswerError>},
        FailingCase {
            "EndlessHead",
            {{"HTTP/1.1 200 OK\r\n" + repeated("X: h\r\n", 1001), TScriptedAnswer::TAfter::Stall}},
            "more than 1000 header lines",
            failedWith<THttpAnswerError>},
        FailingCase {"RedirectToHttps",
                     {{TScriptedHttpServer::answer(301, "Moved", {"Location: https://h/"})}},
                     "https is not supported",
                     failedWith<THttpAddressError>}),
    [](const auto &info) { return info.param.name; });

// Sixteen redirects are scripted, but only 15 requests are made. The client gives up after the
// 15th answer, which is still a 302, and that status line travels in the error. Here an empty
// trv.html is written.
TEST_F(AnalysisTest, FifteenRedirectsGiveAnEmptyResultAndSayWhy)
{
    std::vector<TScriptedAnswer> script;
    script.reserve(16);
    for (int i = 0; i < 16; ++i)
        script.push_back(
            {TScriptedHttpServer::answer(302, "Found", {"Location: /r" + std::to_string(i)})});
    StartServer(script);
    const TAnalysisResult result = Run(FDir.Write("ruta.gpx", "r"));
    ASSERT_TRUE(failedWith<THttpRedirectLimitError>(result.FFailure)) << result.ErrorMessage();
    // Rethrowing gives access to Requests and StatusLine, which the bare exception_ptr cannot
    // reach.
    try {
        std::rethrow_exception(result.FFailure);
    } catch (const THttpRedirectLimitError &e) {
        EXPECT_EQ(e.Requests(), 15);
        EXPECT_EQ(e.StatusLine(), "HTTP/1.1 302 Found");
    }
    EXPECT_EQ(result.FPagina, "");
    EXPECT_EQ(result.FUrlResultado, "");
    EXPECT_EQ(FServer.requests().size(), 15u);
    ASSERT_TRUE(std::filesystem::exists(TrvPath()));
    EXPECT_EQ(std::filesystem::file_size(TrvPath()), 0u);
}

// The first answer is one byte over MaxBodyBytes (1001 against 1000) and fails like a broken
// answer, with no copy. The second answer, exactly 1000 bytes, passes, so the limit is inclusive.
// The first connection goes out of scope before the second is made.
TEST_F(AnalysisTest, AnswerPastTheBodyLimitFailsLikeABrokenOne)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, std::string(1001, 'p'))},
                 {TScriptedHttpServer::answer(200, "OK", {}, std::string(1000, 'p'))}});
    THttpLimits limits;
    limits.MaxBodyBytes = 1000;
    const std::string track = FDir.Write("ruta.gpx", "r");
    {
        TAnalysisConnection connection {THttpClient(limits), nullptr};
        const TAnalysisResult result
            = Analyze(track, FServer.baseUrl(), FTemp.Path() + "/", connection);
        EXPECT_NE(result.ErrorMessage().find("longer than 1000 bytes"), std::string::npos)
            << result.ErrorMessage();
        EXPECT_EQ(result.FPagina, "");
        EXPECT_FALSE(std::filesystem::exists(TrvPath()));
    }
    TAnalysisConnection connection {THttpClient(limits), nullptr};
    const TAnalysisResult result
        = Analyze(track, FServer.baseUrl(), FTemp.Path() + "/", connection);
    EXPECT_EQ(result.ErrorMessage(), "");
    EXPECT_EQ(result.FPagina, std::string(1000, 'p'));
    // The 1000 bytes form one line with no ending, and the copy closes it with CR LF.
    EXPECT_EQ(ReadWholeFile(TrvPath()), std::string(1000, 'p') + "\r\n");
}

// A FIFO passes the "exists and is not a folder" test but cannot be read as a track. The analysis
// must fail with TTrackFileError before it connects at all.
TEST_F(AnalysisTest, UnreadableTrackEndsTheAnalysisBeforeAnyRequest)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "never")}});
    // A FIFO exists and is no folder, but it is no track that can be sent.
    const std::string fifo = FDir.Path() + "/tuberia.gpx";
    // Where the file system has no FIFOs, MakeFifo fails and the test is skipped.
    if (!MakeFifo(fifo))
        GTEST_SKIP() << "no FIFOs in this file system";
    const TAnalysisResult result = Run(fifo);
    EXPECT_NE(result.ErrorMessage().find(fifo), std::string::npos) << result.ErrorMessage();
    EXPECT_TRUE(failedWith<TTrackFileError>(result.FFailure));
    EXPECT_EQ(result.FUrlResultado, "");
    EXPECT_EQ(FServer.connectionCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(TrvPath()));
}

// A folder sitting where trv.html belongs makes the copy fail. The failure is recorded as
// TTrvCopyError, while the page and the result URL stay in the result.
TEST_F(AnalysisTest, UnwritableCopyLeavesTheResultStanding)
{
    const std::string page = "<a href=\"../analizado_ifr.asp?id=5\">r</a>";
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, page)}});
    std::filesystem::create_directory(TrvPath()); // a folder in the copy's place
    const TAnalysisResult result = Run(FDir.Write("ruta.gpx", "r"));
    EXPECT_NE(result.ErrorMessage().find("trv.html"), std::string::npos) << result.ErrorMessage();
    EXPECT_TRUE(failedWith<TTrvCopyError>(result.FFailure));
    EXPECT_EQ(result.FPagina, page);
    EXPECT_EQ(result.FUrlResultado, FServer.baseUrl() + "analizado_ifr.asp?id=5");
}

// A server is started and destroyed so that its port is known to have nothing listening. The error
// must name host:port, and the failing step must be Connect.
TEST_F(AnalysisTest, RefusedConnectionNamesTheService)
{
    int port;
    {
        TScriptedHttpServer gone;
        gone.start();
        port = gone.port();
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    const TAnalysisResult result = Analyze(FDir.Write("ruta.gpx", "r"), base, FTemp.Path() + "/");
    EXPECT_NE(result.ErrorMessage().find("127.0.0.1:" + std::to_string(port)), std::string::npos)
        << result.ErrorMessage();
    try {
        std::rethrow_exception(result.FFailure);
    } catch (const THttpConnectionError &e) {
        EXPECT_EQ(e.Step(), TSocketError::TKind::Connect);
    } catch (...) {
        ADD_FAILURE() << "not a connection failure: " << result.ErrorMessage();
    }
    EXPECT_EQ(result.FUrlResultado, "");
}

// Run uses a connection that is gone when Analyze returns, so the track is not held afterwards.
// With a connection owned by the caller, writers are kept out of the track until that connection
// is destroyed at the end of the block.
TEST_F(AnalysisTest, TheConnectionKeepsTheTrackFileHeldUntilItGoes)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "p")},
                 {TScriptedHttpServer::answer(200, "OK", {}, "q")}});
    const std::string track = FDir.Write("ruta.gpx", "r");
    EXPECT_EQ(Run(track).FPagina, "p"); // a connection of its own, gone on return
    EXPECT_FALSE(WritersKeptOut(track));
    {
        TAnalysisConnection connection;
        const TAnalysisResult result
            = Analyze(track, FServer.baseUrl(), FTemp.Path() + "/", connection);
        EXPECT_EQ(result.FPagina, "q");
        EXPECT_TRUE(WritersKeptOut(track));
    }
    EXPECT_FALSE(WritersKeptOut(track));
}

} // namespace
