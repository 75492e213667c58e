// SPDX-License-Identifier: MIT
// DownloadUrlToFile against the scripted server on 127.0.0.1: what arrives on disk, and that a
// failure leaves the target exactly as it was and no temporary file beside it.
#include "TTempDir.h"
#include "UDownloadFile.h"
#include "UTScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An answer of which only the first n bytes are sent before the connection is closed.
TScriptedAnswer cutAfter(const std::string &bytes, std::size_t n)
{
    TScriptedAnswer answer {bytes};
    answer.CutAfter = n;
    return answer;
}

// A scripted server that answers each path of routes with its answer, started.
class TRoutedServer
{
public:
    explicit TRoutedServer(const std::map<std::string, TScriptedAnswer> &routes)
    {
        for (const auto &[path, answer] : routes)
            FServer.route(path, answer);
        FServer.start();
    }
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
    std::string bytes = "%PDF-1.4\n";
    for (int i = 0; bytes.size() < 200000; ++i)
        bytes.push_back(static_cast<char>(i * 7 + i / 256));
    return bytes + "\n%%EOF\n";
}

std::string response(const std::string &status, const std::string &headers, const std::string &body)
{
    return "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

std::string redirectTo(const std::string &location)
{
    return response("302 Found", "Location: " + location + "\r\n", "moved");
}

std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

const std::string kPreviousBytes = "the report saved last time\n";

struct TDownloadCase
{
    const char *name;
    const char *path; // asked of the scripted server
    bool succeeds;
};

class DownloadUrlToFileTest : public testing::TestWithParam<TDownloadCase>
{
protected:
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

TEST_P(DownloadUrlToFileTest, ExistingTargetReplacedOnlyOnSuccess)
{
    const fs::path target = fs::path(FFolder.Path()) / "vuelta.pdf";
    WriteWholeFile(target, kPreviousBytes);
    const bool ok = DownloadUrlToFile(FServer.url(GetParam().path), target.string());

    EXPECT_EQ(ok, GetParam().succeeds);
    EXPECT_EQ(ReadWholeFile(target), GetParam().succeeds ? reportBytes() : kPreviousBytes);
    EXPECT_EQ(namesIn(fs::path(FFolder.Path())), std::set<std::string> {"vuelta.pdf"});
}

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
    const mode_t previous = ::umask(022);
    const fs::path target = fs::path(folder.Path()) / "vuelta.pdf";
    const bool ok = DownloadUrlToFile(server.url("/report.pdf"), target.string());
    ::umask(previous);
    ASSERT_TRUE(ok);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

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

} // namespace
