// SPDX-License-Identifier: MIT
// The upload worker end to end against the scripted server: what goes on the wire, the
// analysis result, the "trv.html" copy and the completion call on the main thread.
#include "TTempDir.h"
#include "UConstantes.h"
#include "UTScriptedHttpServer.h"
#include "UTWebThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include <sys/stat.h>

namespace {

struct TOutcome
{
    std::string Pagina, Resultado, Pdf, Error;
    bool Ran = false;
    bool OnMainThread = false;
    bool WorkerWaiting = false;
    int RunningInHandler = 0;
};

TOutcome runWorker(const std::string &fichero)
{
    TWebThread worker(fichero);
    TOutcome outcome;
    QEventLoop loop;
    worker.OnTerminate = [&](TWebThread *w) {
        outcome.Ran = true;
        outcome.Pagina = w->Pagina();
        outcome.Resultado = w->UrlResultado();
        outcome.Pdf = w->UrlPDF();
        outcome.Error = w->ErrorMessage();
        outcome.OnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome.WorkerWaiting = w == &worker && w->isRunning() && !w->isFinished();
        outcome.RunningInHandler = TWebThread::RunningCount();
        loop.quit();
    };
    worker.Resume();
    loop.exec();
    worker.wait();
    return outcome;
}

std::string trvPath()
{
    return GetTempDir() + "trv.html";
}

class WebThreadTest : public testing::Test
{
protected:
    void SetUp() override { std::filesystem::remove(trvPath()); }
    void TearDown() override { unsetenv("TORVEL_SERVICE_URL"); }

    void StartServer(std::vector<TScriptedAnswer> script)
    {
        FServer.script(std::move(script));
        FServer.start();
        setenv("TORVEL_SERVICE_URL", FServer.baseUrl().c_str(), 1);
    }

    TTempDir FDir;
    TScriptedHttpServer FServer;
};

struct RequestCase
{
    const char *name;
    std::string fileName;
    std::string content;
    std::string before, after; // around the path handed to the worker
    std::string sentName; // file name as the part header carries it ("{D}": the folder)
};

class WorkerRequest : public WebThreadTest, public testing::WithParamInterface<RequestCase>
{
};

TEST_P(WorkerRequest, PostsTheTrackByteForByte)
{
    const RequestCase c = GetParam();
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "<p>sin enlaces</p>")}});
    const std::string path = FDir.Write(c.fileName, c.content);
    const TOutcome outcome = runWorker(c.before + path + c.after);
    ASSERT_TRUE(outcome.Ran);
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Pagina, "<p>sin enlaces</p>");

    const auto requests = FServer.requestBytes();
    ASSERT_EQ(requests.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(requests[0], m, std::regex("boundary=(-{8}[0-9]{15})\r\n")));
    const std::string boundary = m[1];
    std::string sentName = c.sentName;
    sentName.replace(sentName.find("{D}"), 3, FDir.Path());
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

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerRequest,
    testing::Values(RequestCase {"Plain", "ruta.gpx", "<gpx>\n</gpx>\n", "", "", "{D}/ruta.gpx"},
                    RequestCase {"EmptyTrack", "vacia.plt", "", "", "", "{D}/vacia.plt"},
                    RequestCase {"BlanksAroundTrimmed", "ruta.trk", "t", " \t ", "  \r\n\x01",
                                 "{D}/ruta.trk"},
                    RequestCase {"BlankInsideKept", "mi ruta.crs", "c", "", "", "{D}/mi ruta.crs"},
                    RequestCase {"QuoteAndNewlineEscaped", "a\"b\nc\r.tcx", "x", "", "",
                                 "{D}/a%22b%0Ac%0D.tcx"},
                    RequestCase {"EightBitName", "ruta\xe9\xf1.gpx", std::string("\0\xff", 2), "",
                                 "", "{D}/ruta\xe9\xf1.gpx"}),
    [](const auto &info) { return info.param.name; });

TEST_F(WebThreadTest, KeepsTheAnswerAndWritesTheCopy)
{
    const std::string page = "<html>\n<a href=\"../analizado_ifr.asp?id=9\">Ver</a>\r\n"
                             "<a href=\"../analizado_pdf.asp?id=9\">PDF</a>\rfin"
        + std::string(1, '\0') + "tras el nulo\n";
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, page)}});
    const TOutcome outcome = runWorker(FDir.Write("ruta.gpx", "r"));
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Pagina, page);
    EXPECT_EQ(outcome.Resultado, FServer.baseUrl() + "analizado_ifr.asp?id=9");
    EXPECT_EQ(outcome.Pdf, FServer.baseUrl() + "analizado_pdf.asp?id=9");
    EXPECT_EQ(ReadWholeFile(trvPath()),
              "<html>\r\n<a href=\"../analizado_ifr.asp?id=9\">Ver</a>\r\n"
              "<a href=\"../analizado_pdf.asp?id=9\">PDF</a>\r\nfin\r\n");
}

struct NoRequestCase
{
    const char *name;
    std::string path; // "{D}": a fresh folder
};

class WorkerWithoutTrack : public WebThreadTest, public testing::WithParamInterface<NoRequestCase>
{
};

TEST_P(WorkerWithoutTrack, MakesNoRequestAndWritesAnEmptyCopy)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "never")}});
    std::string path = GetParam().path;
    if (const std::size_t at = path.find("{D}"); at != std::string::npos)
        path.replace(at, 3, FDir.Path());
    const TOutcome outcome = runWorker(path);
    ASSERT_TRUE(outcome.Ran);
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Pagina, "");
    EXPECT_EQ(outcome.Resultado, "");
    EXPECT_EQ(outcome.Pdf, "");
    EXPECT_EQ(FServer.connectionCount(), 0);
    ASSERT_TRUE(std::filesystem::exists(trvPath()));
    EXPECT_EQ(std::filesystem::file_size(trvPath()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerWithoutTrack,
                         testing::Values(NoRequestCase {"Empty", ""},
                                         NoRequestCase {"OnlyBlanks", " \t\r\n "},
                                         NoRequestCase {"Folder", "{D}"},
                                         NoRequestCase {"FolderWithSlash", " {D}/ "},
                                         NoRequestCase {"Missing", "{D}/no-existe.gpx"}),
                         [](const auto &info) { return info.param.name; });

struct FailingCase
{
    const char *name;
    std::vector<TScriptedAnswer> script;
    const char *reason; // occurs in ErrorMessage()
};

class WorkerFailure : public WebThreadTest, public testing::WithParamInterface<FailingCase>
{
};

TEST_P(WorkerFailure, EndsWithEmptyResultAndNoCopy)
{
    StartServer(GetParam().script);
    const TOutcome outcome = runWorker(FDir.Write("ruta.gpx", "r"));
    ASSERT_TRUE(outcome.Ran);
    EXPECT_TRUE(outcome.OnMainThread);
    EXPECT_NE(outcome.Error.find(GetParam().reason), std::string::npos) << outcome.Error;
    EXPECT_EQ(outcome.Pagina, "");
    EXPECT_EQ(outcome.Resultado, "");
    EXPECT_EQ(outcome.Pdf, "");
    EXPECT_FALSE(std::filesystem::exists(trvPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerFailure,
    testing::Values(
        FailingCase {"NotFound",
                     {{TScriptedHttpServer::answer(404, "Not Found", {}, "x")}},
                     "HTTP/1.1 404 Not Found"},
        FailingCase {"NotModified", {{TScriptedHttpServer::answer(304, "Not Modified")}}, "304"},
        FailingCase {"Unauthorized", {{TScriptedHttpServer::answer(401, "Unauthorized")}}, "401"},
        FailingCase {"ClosedUnanswered", {}, "closed before the status line"}),
    [](const auto &info) { return info.param.name; });

TEST_F(WebThreadTest, FifteenRedirectsGiveAnEmptyResultWithoutFailure)
{
    std::vector<TScriptedAnswer> script;
    for (int i = 0; i < 16; ++i)
        script.push_back(
            {TScriptedHttpServer::answer(302, "Found", {"Location: /r" + std::to_string(i)})});
    StartServer(script);
    const TOutcome outcome = runWorker(FDir.Write("ruta.gpx", "r"));
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Pagina, "");
    EXPECT_EQ(outcome.Resultado, "");
    EXPECT_EQ(FServer.requests().size(), 15u);
    ASSERT_TRUE(std::filesystem::exists(trvPath()));
    EXPECT_EQ(std::filesystem::file_size(trvPath()), 0u);
}

TEST_F(WebThreadTest, UnreadableTrackEndsTheBodyBeforeAnyRequest)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "never")}});
    // A FIFO exists and is no folder, but it is no track that can be sent.
    const std::string fifo = FDir.Path() + "/tuberia.gpx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const TOutcome outcome = runWorker(fifo);
    ASSERT_TRUE(outcome.Ran);
    EXPECT_NE(outcome.Error.find(fifo), std::string::npos) << outcome.Error;
    EXPECT_EQ(outcome.Resultado, "");
    EXPECT_EQ(FServer.connectionCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(trvPath()));
}

TEST_F(WebThreadTest, UnwritableCopyLeavesTheResultStanding)
{
    const std::string page = "<a href=\"../analizado_ifr.asp?id=5\">r</a>";
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, page)}});
    std::filesystem::create_directory(trvPath()); // a folder in the copy's place
    const TOutcome outcome = runWorker(FDir.Write("ruta.gpx", "r"));
    std::filesystem::remove(trvPath());
    EXPECT_NE(outcome.Error.find("trv.html"), std::string::npos) << outcome.Error;
    EXPECT_EQ(outcome.Pagina, page);
    EXPECT_EQ(outcome.Resultado, FServer.baseUrl() + "analizado_ifr.asp?id=5");
}

TEST_F(WebThreadTest, RefusedConnectionNamesTheService)
{
    int port;
    {
        TScriptedHttpServer gone;
        gone.start();
        port = gone.port();
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    setenv("TORVEL_SERVICE_URL", base.c_str(), 1);
    const TOutcome outcome = runWorker(FDir.Write("ruta.gpx", "r"));
    EXPECT_NE(outcome.Error.find("127.0.0.1:" + std::to_string(port)), std::string::npos)
        << outcome.Error;
    EXPECT_EQ(outcome.Resultado, "");
}

TEST_F(WebThreadTest, CompletionRunsOnTheMainThreadWhileTheWorkerWaits)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "p")}});
    const TOutcome outcome = runWorker(FDir.Write("ruta.gpx", "r"));
    EXPECT_TRUE(outcome.OnMainThread);
    EXPECT_TRUE(outcome.WorkerWaiting);
    EXPECT_GE(outcome.RunningInHandler, 1);
    EXPECT_EQ(TWebThread::RunningCount(), 0);
}

TEST_F(WebThreadTest, FreeOnTerminateDeletesTheWorkerAfterItsCompletion)
{
    StartServer({{TScriptedHttpServer::answer(200, "OK", {}, "p")}});
    // Owned by itself from Resume on: it deletes itself once its completion has run.
    QPointer<TWebThread> worker = new TWebThread(FDir.Write("ruta.gpx", "r"));
    bool ran = false;
    worker->OnTerminate = [&](TWebThread *w) { ran = w->Pagina() == "p"; };
    worker->SetFreeOnTerminate(true);
    QEventLoop loop;
    QObject::connect(worker.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    worker->Resume();
    loop.exec();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(worker.isNull());
}

} // namespace
