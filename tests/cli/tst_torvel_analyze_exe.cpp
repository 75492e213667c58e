// SPDX-License-Identifier: MIT
// torvel-analyze.exe, the Windows build, run under Wine from Linux: it sends the service the
// same request as torvel-analyze does here, byte for byte, and against our local service
// (the Linux torvel-server on 127.0.0.1) it prints both addresses and saves the report.
#include "TChildProcess.h"
#include "TTempDir.h"
#include "UTScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kSample = TORVEL_SAMPLES "/vuelta.gpx";

// A run of one build of torvel-analyze in folder, on the track "vuelta.gpx" there.
TChildRun runIn(const std::string &folder, bool windows, const std::vector<std::string> &options,
                const std::string &serviceUrl)
{
    TChildOptions run;
    run.Environment = {{"TORVEL_SERVICE_URL", serviceUrl}};
    run.WorkingFolder = folder;
    std::vector<std::string> arguments = options;
    arguments.emplace_back("vuelta.gpx");
    if (!windows)
        return RunChild(TORVEL_ANALYZE_LINUX, arguments, run);
    arguments.insert(arguments.begin(), TORVEL_ANALYZE_WINDOWS);
    return RunChild(TORVEL_WINE, arguments, run);
}

// A request with its boundary (fixed by the clock) in a form that compares.
std::string withoutClock(const std::string &request)
{
    return std::regex_replace(request, std::regex("-{8}[0-9]{15}"), "--------BOUNDARY");
}

TEST(AnalyzeExeUnderWine, SendsTheSameRequestAsOnLinux)
{
    TTempDir folder;
    fs::copy_file(kSample, fs::path(folder.Path()) / "vuelta.gpx");
    TScriptedHttpServer server;
    server.route("/prebabel_e.asp",
                 {TScriptedHttpServer::answer(200, "OK", {},
                                              "<a href=\"../analizado_ifr.asp?id=1\">r</a>"
                                              "<a href=\"../analizado_pdf.asp?id=1\">p</a>")});
    server.start();
    const TChildRun linux = runIn(folder.Path(), false, {}, server.baseUrl());
    const TChildRun windows = runIn(folder.Path(), true, {}, server.baseUrl());
    EXPECT_EQ(linux.ExitCode, 0) << linux.Err;
    EXPECT_EQ(windows.ExitCode, 0) << windows.Err;
    // The same lines, each ended as the system ends lines: CR LF on Windows.
    EXPECT_EQ(std::regex_replace(windows.Out, std::regex("\r\n"), "\n"), linux.Out);

    const std::vector<std::string> requests = server.requestBytes();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(withoutClock(requests[1]), withoutClock(requests[0]));
    // The part header names the track as it was given, then its bytes follow unchanged.
    EXPECT_NE(requests[1].find("filename=\"vuelta.gpx\""), std::string::npos) << requests[1];
    EXPECT_NE(requests[1].find(ReadWholeFile(kSample)), std::string::npos);
}

// torvel-server of this build on a port of the system's choice, its data in a folder of its
// own; stopped when the object goes, and with the test if the test dies.
class TLocalService
{
public:
    TLocalService()
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        const std::string data = FData.Path();
        const char *argv[]
            = {TORVEL_SERVER, "--listen", "127.0.0.1:0", "--data", data.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&FPid, TORVEL_SERVER, &actions, nullptr, const_cast<char **>(argv), environ)
            != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The first line is "listening on http://127.0.0.1:PORT/".
        std::string line;
        char c;
        while (FPid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        std::smatch m;
        if (std::regex_match(line, m, std::regex("listening on (http://127\\.0\\.0\\.1:[0-9]+/)")))
            FBaseUrl = m[1];
    }
    ~TLocalService()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TLocalService(const TLocalService &) = delete;
    TLocalService &operator=(const TLocalService &) = delete;

    const std::string &BaseUrl() const { return FBaseUrl; }

private:
    TTempDir FData;
    pid_t FPid = -1;
    std::string FBaseUrl;
};

TEST(AnalyzeExeUnderWine, AnalysesASampleWithTheLocalServiceAndSavesTheReport)
{
    TLocalService service;
    ASSERT_FALSE(service.BaseUrl().empty()) << "torvel-server did not start";
    TTempDir folder;
    fs::copy_file(kSample, fs::path(folder.Path()) / "vuelta.gpx");
    const TChildRun run = runIn(folder.Path(), true, {"--pdf", "informe.pdf"}, service.BaseUrl());
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::regex addresses(std::regex_replace(service.BaseUrl(), std::regex("[.]"), "[.]")
                               + "analizado_ifr[.]asp[?]id=([0-9a-f]+)\r?\n"
                               + std::regex_replace(service.BaseUrl(), std::regex("[.]"), "[.]")
                               + "analizado_pdf[.]asp[?]id=([0-9a-f]+)\r?\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(run.Out, m, addresses)) << run.Out;
    EXPECT_EQ(m[1], m[2]); // one analysis, one id
    EXPECT_EQ(ReadWholeFile(fs::path(folder.Path()) / "informe.pdf").rfind("%PDF-", 0), 0u);
    // Nothing but the track and the report: the download's temporary file is gone.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"informe.pdf", "vuelta.gpx"}));
}

} // namespace
