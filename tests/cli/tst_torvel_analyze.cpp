// SPDX-License-Identifier: MIT
#include "RunAnalyze.h"
#include "TTempDir.h"
#include "UTScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every failing analysis writes this fixed text first on standard error. Without -v it is expected
// alone, and with -v it is the prefix of the reason.
const std::string kFailure = "Se ha producido un error al analizar el track.\n"
                             "Es posible que no tenga acceso a internet o que el fichero de "
                             "track sea incorrecto.\n";

// text with "{B}" as the service's base address and "{H}" as its host and port.
std::string withBase(std::string text, const TScriptedHttpServer &server)
{
    // Every {B} is replaced in turn by the server's base address; each search starts again from
    // the beginning of the string.
    for (std::size_t at; (at = text.find("{B}")) != std::string::npos;)
        text.replace(at, 3, server.baseUrl());
    // {H} stands for host and port only, the way the verbose reasons name the service.
    for (std::size_t at; (at = text.find("{H}")) != std::string::npos;)
        text.replace(at, 3, "127.0.0.1:" + std::to_string(server.port()));
    return text;
}

// Fifteen redirects in a row, each to the next address.
std::vector<TScriptedAnswer> redirectLoop()
{
    // Fifteen 302 answers point to /r0 through /r14. The verbose case expects the fifteenth
    // request to be named as still answered with a redirect.
    std::vector<TScriptedAnswer> script;
    script.reserve(15);
    for (int i = 0; i < 15; ++i)
        script.push_back(
            {TScriptedHttpServer::answer(302, "Found", {"Location: /r" + std::to_string(i)})});
    return script;
}

// One scripted exchange: the options placed before the track, the server's answers in order, and
// the expected exit code and output.
struct CliCase
{
    const char *name;
    std::vector<std::string> options;
    std::vector<TScriptedAnswer> script;
    // The cases expect 0 when an address was printed and 1 on a failed analysis.
    int exitCode;
    std::string out; // "{B}" for the service's base address
    std::string err; // exact, or when errContains the text it must contain after kFailure
                     // ("{B}" and "{H}" as in out)
    bool errContains = false;
};

class Analyze : public testing::TestWithParam<CliCase>
{
};

// The server replies to each request with the next scripted answer. The track is a file holding
// <gpx/> in a temporary folder, and it always goes last on the command line.
TEST_P(Analyze, PrintsTheAddressesOrTheFailure)
{
    const CliCase c = GetParam();
    TScriptedHttpServer server;
    // The script is set before start, so it is in place when the program connects.
    server.script(c.script);
    server.start();
    const TTempDir folder;
    const std::string track = folder.Write("vuelta.gpx", "<gpx/>");
    std::vector<std::string> arguments = c.options;
    arguments.push_back(track);

    // runAnalyze passes the server's base address to the program through TORVEL_SERVICE_URL.
    const TRun run = runAnalyze(arguments, server.baseUrl());
    EXPECT_EQ(run.ExitCode, c.exitCode);
    EXPECT_EQ(run.Out, withBase(c.out, server));
    // With errContains, standard error must begin with kFailure exactly. The reason is searched
    // for only after it, so it cannot be matched inside kFailure.
    if (c.errContains) {
        ASSERT_EQ(run.Err.rfind(kFailure, 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find(withBase(c.err, server), kFailure.size()), std::string::npos)
            << run.Err;
    } else {
        EXPECT_EQ(run.Err, c.err);
    }
    // The server gets one request per scripted answer, each redirect counting as one. An empty
    // script still receives the single upload before the connection closes.
    EXPECT_EQ(server.requests().size(), c.script.empty() ? 1u : c.script.size());
}

// This builds a 200 OK answer with no extra headers and the given body as the page.
std::string page(const std::string &body)
{
    return TScriptedHttpServer::answer(200, "OK", {}, body);
}

// Hrefs to ../analizado_ifr.asp and ../analizado_pdf.asp come out as {B} plus the page name.
// Standard output holds the result address on line one and the PDF address on line two, and a
// missing one leaves its line empty. Page bytes, &amp; included, pass through unchanged, while CR
// and LF become %0D and %0A and an existing %0A stays.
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
        CliCase {"LineBreaksInAddressesEncoded",
                 {},
                 {{page("<a href=\"../analizado_ifr.asp?a=1\r\nb=2\rc\">r</a>"
                        "<a href=\"../analizado_pdf.asp?x\ny%0A\">p</a>")}},
                 0,
                 "{B}analizado_ifr.asp?a=1%0D%0Ab=2%0Dc\n{B}analizado_pdf.asp?x%0Ay%0A\n",
                 ""},
        CliCase {"LongestTimeoutAccepted",
                 {"--timeout", "1000000"},
                 {{page("<a href=\"../analizado_ifr.asp?id=1\">r</a>")}},
                 0,
                 "{B}analizado_ifr.asp?id=1\n\n",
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
                 "torvel-analyze: a failing status (404): {H} answered \"HTTP/1.1 404 Not "
                 "Found\"\n",
                 true},
        CliCase {"ClosedWithVerbose",
                 {"-v"},
                 {},
                 1,
                 "",
                 "torvel-analyze: the service's answer is broken: {H}: connection closed before "
                 "the status line\n",
                 true},
        CliCase {"RedirectLoopQuietWithoutVerbose", {}, redirectLoop(), 1, "", kFailure},
        CliCase {"RedirectLoopNamedWithVerbose",
                 {"-v"},
                 redirectLoop(),
                 1,
                 "",
                 "torvel-analyze: too many redirects (15 requests): {H}: request 15, the last of a "
                 "post, was answered \"HTTP/1.1 302 Found\", yet another redirect\n",
                 true}),
    [](const auto &info) { return info.param.name; });

// A server is started and destroyed only to obtain a port where nothing listens, so the connection
// itself fails.
TEST(AnalyzeVerbose, NamesTheSocketStepThatFailed)
{
    int port;
    {
        TScriptedHttpServer gone;
        gone.start();
        port = gone.port();
    } // nothing listens there any more
    const TTempDir folder;
    const std::string track = folder.Write("vuelta.gpx", "<gpx/>");
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    // Without -v the output is kFailure and nothing more.
    const TRun quiet = runAnalyze({track}, base);
    EXPECT_EQ(quiet.ExitCode, 1);
    EXPECT_EQ(quiet.Err, kFailure);
    const TRun verbose = runAnalyze({"-v", track}, base);
    EXPECT_EQ(verbose.ExitCode, 1);
    // Only the text up to the port and the separator after it is compared; the system's reason
    // that follows is not checked.
    EXPECT_EQ(
        verbose.Err.rfind(
            kFailure
                + "torvel-analyze: the service took no connection: cannot connect to 127.0.0.1:"
                + std::to_string(port) + ": ",
            0),
        0u)
        << verbose.Err;
}

// A track that cannot be read ends the run with exit code 1 before any connection, since the
// server counts none.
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

// Each case is an argument list that does not name exactly one track.
struct UsageCase
{
    const char *name;
    std::vector<std::string> arguments;
};

class AnalyzeUsage : public testing::TestWithParam<UsageCase>
{
};

// Usage errors exit with 2, write nothing on standard output and show the usage text somewhere on
// standard error.
TEST_P(AnalyzeUsage, ExitsWithTwoAndTheUsage)
{
    const TRun run = runAnalyze(GetParam().arguments, "http://127.0.0.1:1/");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("usage: torvel-analyze"), std::string::npos) << run.Err;
}

// A lone -v counts as no track, and two bare arguments are a usage error. A trailing --timeout
// with no value is a usage error too, not a bad option.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeUsage,
    testing::Values(UsageCase {"NoTrack", {}}, UsageCase {"OnlyAnOption", {"-v"}},
                    UsageCase {"TwoTracks", {"a", "b"}},
                    UsageCase {"TimeoutWithoutSeconds", {"t.gpx", "--timeout"}}),
    [](const auto &info) { return info.param.name; });

// An option the program rejects; the err field holds the whole of standard error.
struct BadOptionCase
{
    const char *name;
    std::vector<std::string> arguments;
    const char *err; // the one line on standard error
};

class AnalyzeBadOption : public testing::TestWithParam<BadOptionCase>
{
};

// Unlike a usage error, standard error here must equal one exact line.
TEST_P(AnalyzeBadOption, ExitsWithTwoAndOneLineNamingIt)
{
    const TRun run = runAnalyze(GetParam().arguments, "http://127.0.0.1:1/");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, GetParam().err);
}

// An unknown option is named whether it comes before or after the track. --timeout takes whole
// numbers from 1 to 1000000, and 0, 1000001, 5s and -3 are each quoted back. The -3 after
// --timeout is read as its value, not as an option.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeBadOption,
    testing::Values(
        BadOptionCase {"Unknown", {"-x", "t.gpx"}, "torvel-analyze: unknown option -x\n"},
        BadOptionCase {
            "UnknownLong", {"t.gpx", "--pdfs"}, "torvel-analyze: unknown option --pdfs\n"},
        BadOptionCase {
            "TimeoutZero",
            {"--timeout", "0", "t.gpx"},
            "torvel-analyze: --timeout takes whole seconds from 1 to 1000000, not \"0\"\n"},
        BadOptionCase {"TimeoutTooLong",
                       {"--timeout", "1000001", "t.gpx"},
                       "torvel-analyze: --timeout takes whole seconds from 1 to 1000000, not "
                       "\"1000001\"\n"},
        BadOptionCase {
            "TimeoutNotANumber",
            {"--timeout", "5s", "t.gpx"},
            "torvel-analyze: --timeout takes whole seconds from 1 to 1000000, not \"5s\"\n"},
        BadOptionCase {
            "TimeoutNegative",
            {"--timeout", "-3", "t.gpx"},
            "torvel-analyze: --timeout takes whole seconds from 1 to 1000000, not \"-3\"\n"}),
    [](const auto &info) { return info.param.name; });

// --help exits with 0 and writes only to standard output. Its first line is the exact usage line,
// and every option appears somewhere in the text.
TEST(AnalyzeInformation, HelpGoesToStandardOutput)
{
    const TRun run = runAnalyze({"--help"}, "http://127.0.0.1:1/");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(
        run.Out.rfind("usage: torvel-analyze [-v] [--pdf FILE] [--timeout SECONDS] TRACK\n", 0), 0u)
        << run.Out;
    for (const char *option : {"--pdf", "--timeout", "-v", "--help", "--version"})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
    EXPECT_EQ(run.Err, "");
}

// TORVEL_VERSION is a string macro joined to the literal at compile time, so the line must match
// this build's version exactly.
TEST(AnalyzeInformation, VersionGoesToStandardOutput)
{
    const TRun run = runAnalyze({"--version"}, "http://127.0.0.1:1/");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "torvel-analyze " TORVEL_VERSION "\n");
    EXPECT_EQ(run.Err, "");
}

// A Stall answer reads the upload and never replies. With --timeout 2 the program ends itself with
// exit code 1, well inside runAnalyze's two-minute limit, past which ExitCode would be -1.
TEST(AnalyzeTimeout, UnansweredUploadEndsAtTheTimeout)
{
    // The service reads the upload and then says nothing.
    TScriptedHttpServer server;
    server.script({{"", TScriptedAnswer::TAfter::Stall}});
    server.start();
    const TTempDir folder;
    const std::string track = folder.Write("vuelta.gpx", "<gpx/>");
    const TRun run = runAnalyze({"--timeout", "2", track}, server.baseUrl());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, kFailure);
}

// The verbose reason gives the seconds as they were passed, here 1, followed by s.
TEST(AnalyzeTimeout, VerboseSaysTheTimeRanOut)
{
    TScriptedHttpServer server;
    server.script({{"", TScriptedAnswer::TAfter::Stall}});
    server.start();
    const TTempDir folder;
    const std::string track = folder.Write("vuelta.gpx", "<gpx/>");
    const TRun run = runAnalyze({"-v", "--timeout", "1", track}, server.baseUrl());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, kFailure + "torvel-analyze: no result within 1 s\n");
}

} // namespace
