// SPDX-License-Identifier: MIT
// torvel-server as a person runs it: a child process, its first line, signals, restarts.
#include "eventually.h"
#include "local_service.h"
#include "scratch_dir.h"
#include "tracks.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace torvel {
namespace {

using test::LocalService;

TEST(ServerProcess, KeepsAnalysesAcrossARestart)
{
    test::ScratchDir data;
    std::string id, json;
    {
        LocalService server({}, data.path());
        ASSERT_GT(server.port(), 0) << server.firstLine();
        const auto upload
            = test::roundTrip(server.port(), test::programUpload("C:\\r.gpx", test::hillGpx(120)));
        ASSERT_EQ(upload.status, 302);
        id = upload.header("location").substr(25);
        json = test::roundTrip(server.port(), test::programGet("/analizado.json?id=" + id)).body;
        EXPECT_EQ(server.stopWith(SIGTERM), 0);
    }
    LocalService again({}, data.path());
    ASSERT_GT(again.port(), 0) << again.firstLine();
    EXPECT_EQ(test::roundTrip(again.port(), test::programGet("/analizado_ifr.asp?id=" + id)).status,
              200);
    EXPECT_EQ(test::roundTrip(again.port(), test::programGet("/analizado.json?id=" + id)).body,
              json);
    EXPECT_EQ(again.stopWith(SIGINT), 0);
}

// True while 127.0.0.1:port takes connections.
bool accepts(int port)
{
    try {
        test::Connection probe(port);
        return true;
    } catch (const std::runtime_error &) {
        return false;
    }
}

// The first half of an upload sent, then its head known to be read: a request that the
// service answered on another connection came after it.
std::string beginUpload(test::Connection &upload, int port, std::string &rest)
{
    const std::string bytes = test::programUpload("C:\\r.gpx", test::hillGpx(400));
    const std::size_t half = bytes.size() / 2;
    rest = bytes.substr(half);
    upload.send(bytes.substr(0, half));
    return test::roundTrip(port, test::programGet("/")).body;
}

// SIGTERM: no new connections, the upload in progress is answered and stored, exit 0.
TEST(ServerProcess, FinishesTheRequestsInProgressOnSigterm)
{
    test::ScratchDir data;
    const std::vector<std::string> args {"--drain", "60"};
    std::string id;
    {
        LocalService server(args, data.path());
        ASSERT_GT(server.port(), 0) << server.firstLine();
        test::Connection upload(server.port());
        std::string rest;
        ASSERT_FALSE(beginUpload(upload, server.port(), rest).empty());
        server.signal(SIGTERM);
        ASSERT_TRUE(test::eventually([&] { return !accepts(server.port()); }));
        ASSERT_TRUE(upload.send(rest));
        const test::HttpAnswer answer = upload.readAnswer();
        ASSERT_EQ(answer.status, 302) << answer.raw;
        id = answer.header("location").substr(25);
        EXPECT_EQ(server.stopWith(0), 0);
    }
    LocalService again(args, data.path());
    EXPECT_EQ(test::roundTrip(again.port(), test::programGet("/analizado.json?id=" + id)).status,
              200);
}

// An upload that never ends holds the exit back for the drain time only.
TEST(ServerProcess, DrainsForItsTimeAtMost)
{
    LocalService server({"--drain", "1"});
    ASSERT_GT(server.port(), 0) << server.firstLine();
    test::Connection upload(server.port());
    std::string rest;
    ASSERT_FALSE(beginUpload(upload, server.port(), rest).empty());
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(server.stopWith(SIGTERM), 0);
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(20));
}

std::vector<std::string> uploadFiles(const std::filesystem::path &dataDir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dataDir / "uploads"))
        names.push_back(entry.path().filename().string());
    return names;
}

// Instances sharing a data folder: an upload's file that a killed instance left is removed
// when an instance starts, at once; one that a running instance is writing stays.
TEST(ServerProcess, RemovesWhatAKilledInstanceLeft)
{
    test::ScratchDir data;
    // Too large to be held in memory: it is written as it comes.
    const std::string large = test::programUpload("C:\\r.gpx", test::hillGpx(15'000));
    const std::string held = large.substr(0, large.size() - 1000);
    {
        LocalService killed({}, data.path());
        test::Connection upload(killed.port());
        upload.send(held);
        ASSERT_TRUE(test::eventually([&] { return uploadFiles(data.path()).size() == 1; }));
        killed.stopWith(SIGKILL);
    }
    const std::vector<std::string> left = uploadFiles(data.path());
    ASSERT_EQ(left.size(), 1u);

    LocalService running({}, data.path());
    EXPECT_TRUE(uploadFiles(data.path()).empty());
    test::Connection upload(running.port());
    upload.send(held);
    ASSERT_TRUE(test::eventually([&] { return uploadFiles(data.path()).size() == 1; }));
    const std::vector<std::string> writing = uploadFiles(data.path());
    EXPECT_NE(writing, left);
    {
        LocalService beside({}, data.path());
        ASSERT_GT(beside.port(), 0);
        EXPECT_EQ(uploadFiles(data.path()), writing);
    }
    upload.send(large.substr(held.size()));
    EXPECT_EQ(upload.readAnswer().status, 302);
    EXPECT_TRUE(uploadFiles(data.path()).empty());
}

TEST(ServerProcess, RefusesBadOptions)
{
    LocalService server({"--max-upload", "lots"});
    EXPECT_EQ(server.port(), -1);
    EXPECT_EQ(server.stopWith(0), 2);
}

struct Ran
{
    int exitCode = -1;
    std::string out, err;
};

// The server run to its end with `args`, its standard output and error kept.
Ran runServer(const std::vector<std::string> &args)
{
    test::ScratchDir dir;
    std::string command = test::serverExecutable();
    for (const auto &a : args)
        command += " '" + a + "'";
    command += " >'" + (dir.path() / "out").string() + "' 2>'" + (dir.path() / "err").string()
        + "' </dev/null";
    Ran ran;
    const int status = std::system(command.c_str());
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto slurp = [](const std::filesystem::path &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ran.out = slurp(dir.path() / "out");
    ran.err = slurp(dir.path() / "err");
    return ran;
}

TEST(ServerProcess, PrintsUsageAndVersionOnStandardOutput)
{
    for (const char *help : {"--help", "-h"}) {
        const Ran ran = runServer({help});
        EXPECT_EQ(ran.exitCode, 0) << help;
        EXPECT_EQ(ran.out.rfind("usage: torvel-server ", 0), 0u) << ran.out;
        EXPECT_NE(ran.out.find("--version"), std::string::npos) << ran.out;
        EXPECT_EQ(ran.err, "");
    }
    const Ran version = runServer({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(
        std::regex_match(version.out, std::regex("torvel-server [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
    EXPECT_EQ(version.err, "");
}

// A mistake on the command line: one line on standard error that names it, exit code 2.
TEST(ServerProcess, NamesAWrongOptionInOneLine)
{
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>> {{"--verbose"},
                                                {"--data"},
                                                {"--max-upload", "lots"},
                                                {"--db", "mysql://u@h/d"},
                                                {"--drain", "3601"}}) {
        const Ran ran = runServer(args);
        EXPECT_EQ(ran.exitCode, 2) << args[0];
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_EQ(ran.err.rfind("torvel-server: ", 0), 0u) << ran.err;
        EXPECT_NE(ran.err.find(args[0]), std::string::npos) << ran.err;
    }
}

} // namespace
} // namespace torvel
