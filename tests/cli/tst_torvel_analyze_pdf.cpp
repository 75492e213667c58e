// SPDX-License-Identifier: MIT
// torvel-analyze --pdf FILE against the scripted server: the service's page, then the
// report fetched from the address it names; FILE after success and after each failure.
#include "RunAnalyze.h"
#include "TTempDir.h"
#include "UTScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The report holds a NUL byte and a byte above 127, so any step that handles it as a C string or
// as text would change what ends up in FILE.
constexpr char kReportBytes[] = "%PDF-1.4\n\x00\x01\xff binary report\n%%EOF\n";
// sizeof counts the array's closing NUL, so minus one keeps every byte before it, including the
// embedded NUL that a constructor taking only a char pointer would stop at.
const std::string kReport(kReportBytes, sizeof kReportBytes - 1);
// FILE's content before the run in the cases that set existingFile; finding it unchanged
// afterwards shows that a failed download left the target alone.
const std::string kPrevious = "report of an earlier analysis\n";
// What a service may answer in place of the report: a page of 51 bytes.
const std::string kHtmlPage = "<html><body><p>No hay informes.</p></body></html>\r\n";

// A 200 OK answer with no extra header lines around the given body.
std::string page(const std::string &body)
{
    return TScriptedHttpServer::answer(200, "OK", {}, body);
}

// The upload's answer links the result page and the PDF report, both with id 7 and relative to the
// parent folder; the test later expects the report request to be GET /analizado_pdf.asp?id=7.
const std::string kBothLinks = page("<a href=\"../analizado_ifr.asp?id=7\">r</a>"
                                    "<a href=\"../analizado_pdf.asp?id=7\">p</a>");

struct PdfCase
{
    const char *name;
    // A script with only the upload's answer leaves the server nothing for the report request, as
    // in ServiceGoneBeforeTheReport.
    std::vector<TScriptedAnswer> script; // the upload's answer, then the report's
    bool existingFile; // FILE already holds kPrevious
    // 0 when the report is saved; the cases use 2 when no report could be saved and 1 when the
    // analysis itself failed.
    int exitCode;
    const char *errContains; // nullptr: standard error stays empty
};

class AnalyzePdf : public testing::TestWithParam<PdfCase>
{
protected:
    // Every entry name in the temporary folder, so that any file left besides the track and the
    // target makes the comparison fail.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(FFolder.Path()))
            found.insert(entry.path().filename().string());
        return found;
    }
    TTempDir FFolder;
    // Members initialise in declaration order, so FFolder exists before the track is written into
    // it.
    fs::path FTrack = FFolder.Write("vuelta.gpx", "<gpx/>");
};

TEST_P(AnalyzePdf, SavesTheReportOrSaysWhyNot)
{
    const PdfCase c = GetParam();
    TScriptedHttpServer server;
    server.script(c.script);
    server.start();
    const fs::path report = fs::path(FFolder.Path()) / "informe.pdf";
    if (c.existingFile)
        WriteWholeFile(report, kPrevious);

    // Runs the program on the scripted server's address, with --pdf FILE before the track.
    const TRun run = runAnalyze({"--pdf", report.u8string(), FTrack.u8string()}, server.baseUrl());

    EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err;
    if (c.errContains) {
        EXPECT_NE(run.Err.find(c.errContains), std::string::npos) << run.Err;
    } else {
        EXPECT_EQ(run.Err, "");
    }
    // Only success replaces FILE; on failure an earlier file must keep its bytes, and with no
    // earlier file none may appear.
    const bool saved = c.exitCode == 0;
    if (saved) {
        EXPECT_EQ(ReadWholeFile(report), kReport);
    } else if (c.existingFile) {
        EXPECT_EQ(ReadWholeFile(report), kPrevious);
    }
    std::set<std::string> expected {"vuelta.gpx"};
    // For example, EmptyBodyIsNoReport exits with 2 but had an earlier file, so the folder must
    // hold exactly vuelta.gpx and informe.pdf.
    if (saved || c.existingFile)
        expected.insert("informe.pdf");
    EXPECT_EQ(names(), expected); // no temporary file left beside it
    const std::vector<std::string> requests = server.requestBytes();
    // Checked only when the report was requested. rfind at 0 is a prefix test, and the trailing
    // space ends the path there, so "../" in the link must resolve to the server root.
    if (requests.size() >= 2) {
        EXPECT_EQ(requests[1].rfind("GET /analizado_pdf.asp?id=7 ", 0), 0u) << requests[1];
    }
}

// Reports are saved whether or not they are typed application/pdf. An HTML page, an empty body and
// PDF bytes typed text/html are refused as no report. A 404, a body shorter than its
// Content-Length and a missing answer fail the save. A page with no PDF link fails, and a failed
// analysis exits with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzePdf,
    testing::Values(
        PdfCase {"Saved", {{kBothLinks}, {page(kReport)}}, false, 0, nullptr},
        PdfCase {"OverwritesAnExistingFile", {{kBothLinks}, {page(kReport)}}, true, 0, nullptr},
        PdfCase {
            "SavedFromAnAnswerTypedAsPdf",
            {{kBothLinks},
             {TScriptedHttpServer::answer(200, "OK", {"Content-Type: application/pdf"}, kReport)}},
            true,
            0,
            nullptr},
        PdfCase {"HtmlPageIsNoReport",
                 {{kBothLinks},
                  {TScriptedHttpServer::answer(200, "OK", {"Content-Type: text/html"}, kHtmlPage)}},
                 true,
                 2,
                 "no PDF report"},
        PdfCase {"EmptyBodyIsNoReport", {{kBothLinks}, {page("")}}, true, 2, "no PDF report"},
        PdfCase {"PdfBytesTypedAsHtmlAreNoReport",
                 {{kBothLinks},
                  {TScriptedHttpServer::answer(200, "OK", {"Content-Type: text/html"}, kReport)}},
                 true,
                 2,
                 "no PDF report"},
        PdfCase {"ReportNotFound",
                 {{kBothLinks}, {TScriptedHttpServer::answer(404, "Not Found")}},
                 true,
                 2,
                 "cannot save the PDF report to "},
        PdfCase {
            "ReportCutHalfWay",
            {{kBothLinks},
             {TScriptedHttpServer::answer(200, "OK", {"Content-Length: 9000"}, kReport, false)}},
            true,
            2,
            "cannot save the PDF report to "},
        PdfCase {"ServiceGoneBeforeTheReport",
                 {{kBothLinks}},
                 true,
                 2,
                 "cannot save the PDF report to "},
        PdfCase {"NoPdfLink",
                 {{page("<a href=\"../analizado_ifr.asp?id=7\">r</a>")}},
                 true,
                 2,
                 "named no PDF report"},
        PdfCase {"FailedAnalysisFetchesNothing",
                 {{page("<p>nada</p>")}},
                 true,
                 1,
                 "Se ha producido un error al analizar el track."}),
    [](const auto &info) { return info.param.name; });

// --pdf as the last argument has no FILE after it: the program must exit with 2, print nothing on
// standard output and show the usage line on standard error.
TEST(AnalyzePdfArguments, PdfWithoutAFileIsAUsageError)
{
    const TRun run = runAnalyze({"vuelta.gpx", "--pdf"}, "http://127.0.0.1:1/");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("usage: torvel-analyze [-v] [--pdf FILE] [--timeout SECONDS] TRACK"),
              std::string::npos);
}

// A service whose report arrives in part and then stops coming, and an earlier report in
// the folder: the download is under way, its partial file beside the target, until the
// test ends it.
class AnalyzePdfCut : public testing::Test
{
protected:
    void SetUp() override
    {
        // The report's answer is scripted with TAfter::Stall, and the page with both links comes
        // before it.
        TScriptedAnswer report {TScriptedHttpServer::answer(200, "OK", {}, kReport),
                                TScriptedAnswer::TAfter::Stall};
        // Bytes.size() minus kReport.size() is the length of everything before the body, so the
        // offset falls 10 bytes into the report itself.
        report.DripAfter = report.Bytes.size() - kReport.size() + 10;
        // 600000 ms is ten minutes, longer than these tests wait, so the test decides when the
        // download ends.
        report.DripMs = 600000;
        FServer.script({{kBothLinks}, report});
        FServer.start();
        // The earlier report exists before the run starts, so each test can check that it survives
        // the interrupted download.
        WriteWholeFile(FTarget, kPrevious);
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(FFolder.Path()))
            found.insert(entry.path().filename().string());
        return found;
    }
    // Whether the partial file of the download appeared within a minute.
    bool WaitForPartialFile() const
    {
        // 600 tries 100 ms apart make the minute. A name must be longer than ".part" alone to
        // count.
        for (int i = 0; i < 600; ++i) {
            for (const std::string &name : Names())
                if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void ExpectOnlyTheEarlierReport() const
    {
        // Only the track and the target may remain, so the partial file must be gone.
        EXPECT_EQ(Names(), (std::set<std::string> {"informe.pdf", "vuelta.gpx"}));
        EXPECT_EQ(ReadWholeFile(FTarget), kPrevious);
    }

    TScriptedHttpServer FServer;
    TTempDir FFolder;
    fs::path FTrack = FFolder.Write("vuelta.gpx", "<gpx/>");
    fs::path FTarget = fs::path(FFolder.Path()) / "informe.pdf";
};

// Signals are POSIX's; Windows has no way to send a console control event to one process.
#if !defined(_WIN32)
class AnalyzePdfSignal : public AnalyzePdfCut, public testing::WithParamInterface<int>
{
};

TEST_P(AnalyzePdfSignal, RemovesThePartialFileAndEndsByTheSignal)
{
    TAnalyzeChild child({"--pdf", FTarget.u8string(), FTrack.u8string()}, FServer.baseUrl());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(WaitForPartialFile());
    // The signal is sent only once a partial file exists, so the program is stopped mid-download.
    child.Signal(GetParam());
    int status = 0;
    ASSERT_TRUE(child.Wait(status)) << "still running after the signal";
    // The child must end by the very signal it was sent, not by a normal exit, and must still have
    // removed its partial file.
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    ExpectOnlyTheEarlierReport();
}

INSTANTIATE_TEST_SUITE_P(Signals, AnalyzePdfSignal, testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) { return info.param == SIGINT ? "Int" : "Term"; });
#endif

TEST_F(AnalyzePdfCut, TimeoutEndsTheDownloadAsAFailure)
{
    // After 3 seconds the stalled download counts as a failed analysis: exit 1, the two-line
    // message, the earlier report kept and no partial file left.
    const TRun run = runAnalyze({"--timeout", "3", "--pdf", FTarget.u8string(), FTrack.u8string()},
                                FServer.baseUrl());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "Se ha producido un error al analizar el track.\nEs posible que no tenga "
              "acceso a internet o que el fichero de track sea incorrecto.\n");
    ExpectOnlyTheEarlierReport();
}

} // namespace
