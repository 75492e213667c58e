// SPDX-License-Identifier: MIT
// DownloadUrlToFile against the scripted server on 127.0.0.1: what arrives on disk, and that a
// failure leaves the target exactly as it was and no temporary file beside it.
#include "TTempDir.h"
#include "UDownloadFile.h"
#include "UTScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// An answer of which only the first n bytes are sent before the connection is closed.
TScriptedAnswer cutAfter(const std::string &bytes, std::size_t n)
{
    TScriptedAnswer answer {bytes};
    // The server closes the connection after exactly n bytes of the answer.
    answer.CutAfter = n;
    return answer;
}

// A scripted server that answers each path of routes with its answer, started.
class TRoutedServer
{
public:
    // Routes are registered before the server starts, so every route is in place when the first
    // request arrives.
    explicit TRoutedServer(const std::map<std::string, TScriptedAnswer> &routes)
    {
        for (const auto &[path, answer] : routes)
            FServer.route(path, answer);
        FServer.start();
    }
    // The path has to begin with "/", because it is appended straight after the port.
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(FServer.port()) + path;
    }

private:
    TScriptedHttpServer FServer;
};

// A report large enough to arrive in several pieces, with every byte value in it.
std::string reportBytes()
{
    // The report starts with the PDF signature, so it passes the report check. Because 7 is odd, i
    // * 7 runs through all 256 byte values in each block of 256 steps, and i / 256 shifts each
    // block. The loop stops at exactly 200000 bytes, and the trailer brings the total to 200007.
    std::string bytes = "%PDF-1.4\n";
    for (int i = 0; bytes.size() < 200000; ++i)
        bytes.push_back(static_cast<char>(i * 7 + i / 256));
    return bytes + "\n%%EOF\n";
}

// A report of exactly size bytes (at least 5): the PDF signature, then filler.
std::string reportOfSize(std::size_t size)
{
    // reportOfSize(5) is the bare "%PDF-". A smaller size would make size - 5 wrap around, since
    // it is unsigned.
    return "%PDF-" + std::string(size - 5, 'r');
}

// Each header line in headers must end with CR LF. The CR LF added after them is the blank line
// that ends the head.
std::string response(const std::string &status, const std::string &headers, const std::string &body)
{
    return "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

std::string redirectTo(const std::string &location)
{
    return response("302 Found", "Location: " + location + "\r\n", "moved");
}

// Only the folder's direct entries are listed. Any name besides the target means a partial or
// temporary file was left behind.
std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The content a pre-existing target holds, checked to be untouched after every failure.
const std::string kPreviousBytes = "the report saved last time\n";

// succeeds says whether a download of path must end with the report saved.
struct TDownloadCase
{
    const char *name;
    const char *path; // asked of the scripted server
    bool succeeds;
};

class DownloadUrlToFileTest : public testing::TestWithParam<TDownloadCase>
{
protected:
    // All the routes share one report. /cut closes after report.size() / 2 bytes of the whole
    // answer, head included, so the body stops short. /cut-in-headers closes after 20 bytes,
    // inside the status and Connection lines. /loop redirects to itself without end.
    static std::map<std::string, TScriptedAnswer> routes()
    {
        const std::string report = reportBytes();
        return {
            {"/report.pdf", {response("200 OK", "Content-Type: application/pdf\r\n", report)}},
            {"/moved", {redirectTo("/report.pdf")}},
            {"/moved-twice", {redirectTo("/moved")}},
            {"/missing", {response("404 Not Found", "", "no such report")}},
            {"/broken", {response("500 Internal Server Error", "", "failed")}},
            {"/cut", cutAfter(response("200 OK", "", report), report.size() / 2)},
            {"/cut-in-headers", cutAfter(response("200 OK", "", report), 20)},
            {"/to-file", {redirectTo("file:///etc/hostname")}},
            {"/to-ftp", {redirectTo("ftp://127.0.0.1/report.pdf")}},
            {"/loop", {redirectTo("/loop")}},
        };
    }
    // The fixture is created anew for each test, so each test gets its own server and routes.
    TRoutedServer FServer {routes()};
    TTempDir FFolder;
};

const TDownloadCase kDownloadCases[] = {
    {"Success", "/report.pdf", true},
    {"RedirectFollowed", "/moved", true},
    {"TwoRedirectsFollowed", "/moved-twice", true},
    {"NotFound", "/missing", false},
    {"ServerError", "/broken", false},
    {"ConnectionCutHalfWay", "/cut", false},
    {"ConnectionCutInHeaders", "/cut-in-headers", false},
    {"RedirectToFileRefused", "/to-file", false},
    {"RedirectToFtpRefused", "/to-ftp", false},
    {"EndlessRedirects", "/loop", false},
};

INSTANTIATE_TEST_SUITE_P(Answers, DownloadUrlToFileTest, testing::ValuesIn(kDownloadCases),
                         [](const testing::TestParamInfo<TDownloadCase> &info) {
                             return std::string(info.param.name);
                         });

// A new target must end up holding the report bytes, with nothing else in the folder, or not exist
// at all. A failure must also explain itself through error.
TEST_P(DownloadUrlToFileTest, NewTargetHoldsTheBytesOrDoesNotExist)
{
    const fs::path target = fs::path(FFolder.Path()) / "vuelta.pdf";
    std::string error;
    const bool ok = DownloadUrlToFile(FServer.url(GetParam().path), target.string(), &error);

    EXPECT_EQ(ok, GetParam().succeeds) << error;
    if (GetParam().succeeds) {
        EXPECT_EQ(ReadWholeFile(target), reportBytes());
        EXPECT_EQ(namesIn(fs::path(FFolder.Path())), std::set<std::string> {"vuelta.pdf"});
    } else {
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(namesIn(fs::path(FFolder.Path())).empty());
    }
}

// No error pointer is passed here, so the call is also exercised without one. In every case the
// folder ends with only the target, which holds either the new or the old bytes.
TEST_P(DownloadUrlToFileTest, ExistingTargetReplacedOnlyOnSuccess)
{
    const fs::path target = fs::path(FFolder.Path()) / "vuelta.pdf";
    WriteWholeFile(target, kPreviousBytes);
    const bool ok = DownloadUrlToFile(FServer.url(GetParam().path), target.string());

    EXPECT_EQ(ok, GetParam().succeeds);
    EXPECT_EQ(ReadWholeFile(target), GetParam().succeeds ? reportBytes() : kPreviousBytes);
    EXPECT_EQ(namesIn(fs::path(FFolder.Path())), std::set<std::string> {"vuelta.pdf"});
}

// What the answer must be to be saved as the report: its body begins with "%PDF-", and a
// Content-Type it gives is application/pdf. An HTML page, an empty body or PDF bytes under
// another type fail like a broken download.
struct TReportCase
{
    const char *name;
    const char *contentType; // nullptr: the answer gives none
    std::string body;
    bool saved;
};

class DownloadReportCheckTest : public testing::TestWithParam<TReportCase>
{
};

// The check is made against a target that already exists, so a rejected answer must leave the old
// bytes in place and name the reason "no PDF report".
TEST_P(DownloadReportCheckTest, OnlyAPdfReplacesTheTarget)
{
    const TReportCase c = GetParam();
    const std::string headers
        = c.contentType ? std::string("Content-Type: ") + c.contentType + "\r\n" : "";
    TRoutedServer server({{"/report.pdf", {response("200 OK", headers, c.body)}}});
    TTempDir folder;
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
    WriteWholeFile(target, kPreviousBytes);
    std::string error;
    const bool ok = DownloadUrlToFile(server.url("/report.pdf"), target.string(), &error);
    EXPECT_EQ(ok, c.saved) << error;
    EXPECT_EQ(ReadWholeFile(target), c.saved ? c.body : kPreviousBytes);
    if (!c.saved) {
        EXPECT_NE(error.find("no PDF report"), std::string::npos) << error;
    }
    EXPECT_EQ(namesIn(fs::path(folder.Path())), std::set<std::string> {"vuelta.pdf"});
}

const std::string kHtmlPage = "<html><body><p>Informe no disponible</p></body></html>";

// PdfTypeInCapitalsWithParameter shows that the type is compared case-insensitively and that
// parameters after ";" do not matter. SignatureCutShort is "%PDF", one byte short of the five-byte
// signature. The last two cases show that a correct body is not enough when the declared type is
// wrong.
const TReportCase kReportCases[] = {
    {"PdfTyped", "application/pdf", reportOfSize(300), true},
    {"PdfUntyped", nullptr, reportOfSize(300), true},
    {"PdfTypeInCapitalsWithParameter", "Application/PDF; qs=0.9", reportOfSize(300), true},
    {"SignatureAlone", "application/pdf", reportOfSize(5), true},
    {"SignatureCutShort", "application/pdf", "%PDF", false},
    {"HtmlPageTypedAsHtml", "text/html", kHtmlPage, false},
    {"HtmlPageUntyped", nullptr, kHtmlPage, false},
    {"HtmlPageTypedAsPdf", "application/pdf", kHtmlPage, false},
    {"EmptyBody", "application/pdf", "", false},
    {"PdfBytesTypedAsHtml", "text/html", reportOfSize(300), false},
    {"PdfBytesTypedAsOctetStream", "application/octet-stream", reportOfSize(300), false},
};

INSTANTIATE_TEST_SUITE_P(Answers, DownloadReportCheckTest, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<TReportCase> &info) {
                             return std::string(info.param.name);
                         });

struct TRefusedCase
{
    const char *name;
    const char *url;
};

class DownloadUrlRefusedTest : public testing::TestWithParam<TRefusedCase>
{
protected:
    TTempDir FFolder;
};

// Schemes other than http and https, an empty string and an unparsable address are all refused.
const TRefusedCase kRefusedCases[] = {
    {"FileScheme", "file:///etc/hostname"},
    {"FtpScheme", "ftp://127.0.0.1/report.pdf"},
    {"Empty", ""},
    {"NotAnAddress", "::not an address::"},
};

INSTANTIATE_TEST_SUITE_P(Addresses, DownloadUrlRefusedTest, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<TRefusedCase> &info) {
                             return std::string(info.param.name);
                         });

// A refused address must fail before any file is touched: the old target stays, and no temporary
// file appears.
TEST_P(DownloadUrlRefusedTest, OnlyHttpAndHttpsAreFetched)
{
    const fs::path target = fs::path(FFolder.Path()) / "informe.pdf";
    WriteWholeFile(target, kPreviousBytes);
    std::string error;
    EXPECT_FALSE(DownloadUrlToFile(GetParam().url, target.string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadWholeFile(target), kPreviousBytes);
    EXPECT_EQ(namesIn(fs::path(FFolder.Path())), std::set<std::string> {"informe.pdf"});
}

// The server is destroyed before the request is made, so the connection is refused. The error must
// name the host.
TEST(DownloadUrlToFile, ServerDownFailsAndKeepsTheTarget)
{
    TTempDir folder;
    std::string url;
    {
        TRoutedServer gone({});
        url = gone.url("/report.pdf");
    } // its port is closed now: nothing listens there
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
    WriteWholeFile(target, kPreviousBytes);
    std::string error;
    EXPECT_FALSE(DownloadUrlToFile(url, target.string(), &error));
    EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(target), kPreviousBytes);
    EXPECT_EQ(namesIn(fs::path(folder.Path())), std::set<std::string> {"vuelta.pdf"});
}

// Nothing may be created in the parent folder, including the missing subfolder.
TEST(DownloadUrlToFile, MissingFolderFails)
{
    TRoutedServer server({{"/report.pdf", {response("200 OK", "", reportBytes())}}});
    TTempDir folder;
    std::string error;
    EXPECT_FALSE(DownloadUrlToFile(
        server.url("/report.pdf"),
        (fs::path(folder.Path()) / "no-such-folder" / "vuelta.pdf").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(namesIn(fs::path(folder.Path())).empty());
}

// A folder in the target's place must survive the failure as a folder.
TEST(DownloadUrlToFile, TargetThatIsAFolderFailsAndStays)
{
    TRoutedServer server({{"/report.pdf", {response("200 OK", "", reportBytes())}}});
    TTempDir folder;
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
    fs::create_directory(target);
    EXPECT_FALSE(DownloadUrlToFile(server.url("/report.pdf"), target.string()));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(namesIn(fs::path(folder.Path())), std::set<std::string> {"vuelta.pdf"});
}

TEST(DownloadUrlToFile, SavedFileHasOrdinaryPermissions)
{
    TRoutedServer server({{"/report.pdf", {response("200 OK", "", reportBytes())}}});
    TTempDir folder;
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
#if defined(_WIN32)
    ASSERT_TRUE(DownloadUrlToFile(server.url("/report.pdf"), target.string()));
    // Not read-only: the user may write over it.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::owner_write);
#else
    // The umask is process-wide and fixes the permission bits a new file gets. It is set to 022
    // for the call and restored before ASSERT_TRUE can return early, and the expected 0644 depends
    // on it.
    const mode_t previous = ::umask(022);
    const bool ok = DownloadUrlToFile(server.url("/report.pdf"), target.string());
    ::umask(previous);
    ASSERT_TRUE(ok);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
#endif
}

// The current folder is restored right after the call, before any expectation can end the test, so
// later tests start in the same folder.
TEST(DownloadUrlToFile, RelativeTargetIsWrittenInTheCurrentFolder)
{
    TRoutedServer server({{"/report.pdf", {response("200 OK", "", reportBytes())}}});
    TTempDir folder;
    const fs::path previous = fs::current_path();
    fs::current_path(fs::path(folder.Path()));
    const bool ok = DownloadUrlToFile(server.url("/report.pdf"), "vuelta.pdf");
    fs::current_path(previous);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadWholeFile(fs::path(folder.Path()) / "vuelta.pdf"), reportBytes());
    EXPECT_EQ(namesIn(fs::path(folder.Path())), std::set<std::string> {"vuelta.pdf"});
}

// DownloadUrlToFile on its own thread, with a guard for a download that should give up but
// does not: after a minute the server is stopped, which frees it, and the test fails.
template<typename Download> bool guarded(TScriptedHttpServer &server, Download download)
{
    // The download runs on its own thread so that a hang can be detected here instead of blocking
    // the test forever.
    auto result = std::async(std::launch::async, download);
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the download was still running after a minute";
        // Stopping the server closes its connections, which lets a stuck download return, so get
        // below does not wait indefinitely.
        server.stop();
    }
    return result.get();
}

TEST(DownloadUrlToFile, DeclaredReportPastTheLimitIsRefusedAtOnce)
{
    // 256 MiB + 1 announced and nothing sent: the download must not wait for it.
    TScriptedHttpServer server;
    // The head announces the length, the server sends only "%PDF", and then the connection stalls.
    // A refusal therefore has to come from the declared length, because the body never completes.
    server.route("/report.pdf",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\n%PDF",
                  TScriptedAnswer::TAfter::Stall});
    server.start();
    TTempDir folder;
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
    WriteWholeFile(target, kPreviousBytes);
    std::string error;
    EXPECT_FALSE(guarded(server, [&] {
        return DownloadUrlToFile(server.baseUrl() + "report.pdf", target.string(), &error);
    }));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadWholeFile(target), kPreviousBytes);
    EXPECT_EQ(namesIn(fs::path(folder.Path())), std::set<std::string> {"vuelta.pdf"});
}

// The whole body goes out as one chunk, with its size in hexadecimal followed by the final
// zero-size chunk. For example, 1000 bytes is announced as "3e8" and 1001 bytes as "3e9".
std::string chunkedReport(const std::string &body)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n"
        + body + "\r\n0\r\n\r\n";
}

struct TSizeCase
{
    const char *name;
    // Builds the whole answer, head and framing included, around the report body.
    std::string (*answer)(const std::string &body);
    std::size_t size; // against a limit of 1000 bytes
};

class DownloadSizeTest : public testing::TestWithParam<TSizeCase>
{
};

// Each framing is tried at exactly the limit and one byte over it: Content-Length, chunked, and
// read until close. 1000 bytes must be saved. 1001 must fail with "larger than 1000 bytes" and
// leave the old target in place.
TEST_P(DownloadSizeTest, AtMostTheLimit)
{
    const TSizeCase c = GetParam();
    const std::string report = reportOfSize(c.size);
    TScriptedHttpServer server;
    server.route("/report.pdf", {c.answer(report)});
    server.start();
    TTempDir folder;
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
    WriteWholeFile(target, kPreviousBytes);
    TDownloadLimits limits;
    limits.MaxBytes = 1000;
    std::string error;
    const bool ok = guarded(server, [&] {
        return DownloadUrlToFile(server.baseUrl() + "report.pdf", target.string(), &error, limits);
    });
    EXPECT_EQ(ok, c.size <= 1000) << error;
    EXPECT_EQ(ReadWholeFile(target), ok ? report : kPreviousBytes);
    if (!ok) {
        EXPECT_NE(error.find("larger than 1000 bytes"), std::string::npos) << error;
    }
    EXPECT_EQ(namesIn(fs::path(folder.Path())), std::set<std::string> {"vuelta.pdf"});
}

// The ToClose answers are HTTP/1.0 with no length, so the body ends only when the server closes
// the connection.
const TSizeCase kSizeCases[] = {
    {"LengthAtTheLimit", [](const std::string &b) { return response("200 OK", "", b); }, 1000},
    {"LengthPastTheLimit", [](const std::string &b) { return response("200 OK", "", b); }, 1001},
    {"ChunkedAtTheLimit", chunkedReport, 1000},
    {"ChunkedPastTheLimit", chunkedReport, 1001},
    {"ToCloseAtTheLimit", [](const std::string &b) { return "HTTP/1.0 200 OK\r\n\r\n" + b; }, 1000},
    {"ToClosePastTheLimit", [](const std::string &b) { return "HTTP/1.0 200 OK\r\n\r\n" + b; },
     1001},
};

INSTANTIATE_TEST_SUITE_P(Sizes, DownloadSizeTest, testing::ValuesIn(kSizeCases),
                         [](const testing::TestParamInfo<TSizeCase> &info) {
                             return std::string(info.param.name);
                         });

// dripPiece is the number of bytes sent every dripMs, once the drip has begun.
struct TStallCase
{
    const char *name;
    int dripMs; // between pieces of the report
    std::size_t dripPiece;
    bool succeeds; // against a stall limit of 2 s
};

class DownloadStallTest : public testing::TestWithParam<TStallCase>
{
};

// The head is sent at once. The 60-byte body is then dripped, and the connection is held open
// after it. Steady sends 3 bytes every 100 ms and finishes in about 2 s with steady progress. Drip
// leaves 3 s between bytes, and Silent goes quiet after one byte, so both exceed the 2 s stall
// limit. With no previous target, a failure must leave the folder empty.
TEST_P(DownloadStallTest, SlowerThanAByteASecondGivesUp)
{
    const TStallCase c = GetParam();
    const std::string report = reportOfSize(60);
    TScriptedAnswer answer {response("200 OK", "", report), TScriptedAnswer::TAfter::Stall};
    // The answer's size minus the body's size is the length of the head, so dripping starts at the
    // first body byte.
    answer.DripAfter = answer.Bytes.size() - report.size();
    answer.DripMs = c.dripMs;
    answer.DripPiece = c.dripPiece;
    TScriptedHttpServer server;
    server.route("/report.pdf", answer);
    server.start();
    TTempDir folder;
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
    TDownloadLimits limits;
    limits.StallSeconds = 2;
    std::string error;
    const bool ok = guarded(server, [&] {
        return DownloadUrlToFile(server.baseUrl() + "report.pdf", target.string(), &error, limits);
    });
    EXPECT_EQ(ok, c.succeeds) << error;
    EXPECT_EQ(namesIn(fs::path(folder.Path())),
              c.succeeds ? std::set<std::string> {"vuelta.pdf"} : std::set<std::string> {});
}

const TStallCase kStallCases[] = {
    {"Steady", 100, 3, true}, // 30 bytes a second
    {"Drip", 3000, 1, false}, // a byte every three seconds
    {"Silent", 600000, 1, false}, // one byte, then nothing
};

INSTANTIATE_TEST_SUITE_P(Speeds, DownloadStallTest, testing::ValuesIn(kStallCases),
                         [](const testing::TestParamInfo<TStallCase> &info) {
                             return std::string(info.param.name);
                         });

// The server sends the head plus 10 body bytes and then stays silent for ten minutes. The test
// waits up to 60 s (600 steps of 100 ms) for a partial file to appear beside the target. It then
// sets stop, and the download must end, report the cancellation, and leave only the old target.
TEST(DownloadUrlToFile, CancelledDownloadLeavesNoPartialFile)
{
    const std::string report = reportOfSize(100);
    TScriptedAnswer answer {response("200 OK", "", report), TScriptedAnswer::TAfter::Stall};
    answer.DripAfter = answer.Bytes.size() - report.size() + 10;
    answer.DripMs = 600000; // ten bytes, then nothing
    TScriptedHttpServer server;
    server.route("/report.pdf", answer);
    server.start();
    TTempDir folder;
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
    WriteWholeFile(target, kPreviousBytes);
    std::atomic<bool> stop {false};
    TDownloadLimits limits;
    // Cancelled is polled on the download thread while stop is written here, which is why stop is
    // atomic.
    limits.Cancelled = [&] { return stop.load(); };
    std::string error;
    auto download = std::async(std::launch::async, [&] {
        return DownloadUrlToFile(server.baseUrl() + "report.pdf", target.string(), &error, limits);
    });
    // Until the partial file is there, the transfer is under way.
    for (int i = 0; i < 600 && namesIn(fs::path(folder.Path())).size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(namesIn(fs::path(folder.Path())).size(), 2u);
    stop = true;
    // The wait is bounded, so a download that ignores the cancellation fails the test instead of
    // hanging it.
    ASSERT_EQ(download.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(download.get());
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(target), kPreviousBytes);
    EXPECT_EQ(namesIn(fs::path(folder.Path())), std::set<std::string> {"vuelta.pdf"});
}

} // namespace
