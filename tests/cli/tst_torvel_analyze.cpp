// SPDX-License-Identifier: MIT
#include "RunAnalyze.h"
#include "TTempDir.h"
#include "UTScriptedHttpServer.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const std::string kFailure = "Se ha producido un error al analizar el track.\n"
                             "Es posible que no tenga acceso a internet o que el fichero de "
                             "track sea incorrecto.\n";

std::string withBase(std::string text, const std::string &base)
{
    for (std::size_t at; (at = text.find("{B}")) != std::string::npos;)
        text.replace(at, 3, base);
    return text;
}

struct CliCase
{
    const char *name;
    std::vector<std::string> options;
    std::vector<TScriptedAnswer> script;
    int exitCode;
    std::string out; // "{B}" for the service's base address
    std::string err; // exact, or when errContains the text it must contain after kFailure
    bool errContains = false;
};

class Analyze : public testing::TestWithParam<CliCase>
{
};

TEST_P(Analyze, PrintsTheAddressesOrTheFailure)
{
    const CliCase c = GetParam();
    TScriptedHttpServer server;
    server.script(c.script);
    server.start();
    const TTempDir folder;
    const std::string track = folder.Write("vuelta.gpx", "<gpx/>");
    QStringList arguments;
    for (const std::string &o : c.options)
        arguments << QString::fromStdString(o);
    arguments << QString::fromStdString(track);

    const TRun run = runAnalyze(arguments, server.baseUrl());
    EXPECT_EQ(run.ExitCode, c.exitCode);
    EXPECT_EQ(run.Out, withBase(c.out, server.baseUrl()));
    if (c.errContains) {
        ASSERT_EQ(run.Err.rfind(kFailure, 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find(c.err, kFailure.size()), std::string::npos) << run.Err;
    } else {
        EXPECT_EQ(run.Err, c.err);
    }
    EXPECT_EQ(server.requests().size(), c.script.empty() ? 1u : c.script.size());
}

std::string page(const std::string &body)
{
    return TScriptedHttpServer::answer(200, "OK", {}, body);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Analyze,
    testing::Values(
        CliCase {"BothAddresses",
                 {},
                 {{page("<a href=\"../analizado_ifr.asp?id=1\">r</a>"
                        "<a href=\"../analizado_pdf.asp?id=1\">p</a>")}},
                 0,
                 "{B}analizado_ifr.asp?id=1\n{B}analizado_pdf.asp?id=1\n",
                 ""},
        CliCase {"OnlyPdf",
                 {},
                 {{page("<a href=\"../analizado_pdf.asp?k=2\">p</a>")}},
                 0,
                 "\n{B}analizado_pdf.asp?k=2\n",
                 ""},
        CliCase {"OnlyResultAfterRedirect",
                 {"-v"},
                 {{TScriptedHttpServer::answer(302, "Found", {"Location: /otra"})},
                  {page("<a href=\"../analizado_ifr.asp?k=3\">r</a>")}},
                 0,
                 "{B}analizado_ifr.asp?k=3\n\n",
                 ""},
        CliCase {"BytesAsThePageHeldThem",
                 {},
                 {{page("<a href=\"../analizado_ifr.asp?n=\xe9&amp;x= \">r</a>")}},
                 0,
                 "{B}analizado_ifr.asp?n=\xe9&amp;x= \n\n",
                 ""},
        CliCase {"NoAddresses", {}, {{page("<p>nada</p>")}}, 1, "", kFailure},
        CliCase {"FailureQuietWithoutVerbose",
                 {},
                 {{TScriptedHttpServer::answer(404, "Not Found")}},
                 1,
                 "",
                 kFailure},
        CliCase {"FailureReasonWithVerbose",
                 {"-v"},
                 {{TScriptedHttpServer::answer(404, "Not Found")}},
                 1,
                 "",
                 "answered \"HTTP/1.1 404 Not Found\"\n",
                 true},
        CliCase {"ClosedWithVerbose", {"-v"}, {}, 1, "", "closed before the status line", true}),
    [](const auto &info) { return info.param.name; });

TEST(AnalyzeArguments, MissingTrackMakesNoRequest)
{
    TScriptedHttpServer server;
    server.start();
    const TRun run = runAnalyze({"/no/such/track.gpx"}, server.baseUrl());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, kFailure);
    EXPECT_EQ(server.connectionCount(), 0);
}

struct UsageCase
{
    const char *name;
    QStringList arguments;
};

class AnalyzeUsage : public testing::TestWithParam<UsageCase>
{
};

TEST_P(AnalyzeUsage, ExitsWithTwoAndTheUsage)
{
    const TRun run = runAnalyze(GetParam().arguments, "http://127.0.0.1:1/");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("usage: torvel-analyze"), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyzeUsage,
                         testing::Values(UsageCase {"NoTrack", {}},
                                         UsageCase {"OnlyAnOption", {"-v"}},
                                         UsageCase {"UnknownOption", {"-x", "t.gpx"}},
                                         UsageCase {"TwoTracks", {"a", "b"}}),
                         [](const auto &info) { return info.param.name; });

} // namespace
