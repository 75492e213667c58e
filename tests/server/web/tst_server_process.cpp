// SPDX-License-Identifier: MIT
// torvel-server as a person runs it: a child process, its first line, signals, restarts.
#include "web_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torvel {
namespace {

// The server started with `args`, its standard output read until the first line.
class ServerProcess
{
public:
    explicit ServerProcess(const std::vector<std::string> &args)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            // A test that crashes must not leave the server running.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char *> argv {const_cast<char *>(TORVEL_SERVER_EXE)};
            for (const auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(TORVEL_SERVER_EXE, argv.data());
            _exit(127);
        }
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            m_firstLine.push_back(c);
        close(out[0]);
        std::smatch m;
        if (std::regex_match(m_firstLine, m,
                             std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)/")))
            m_port = std::stoi(m[1]);
    }
    ~ServerProcess()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Sends the signal and waits for the exit; the exit status, or -1 after a crash.
    int stopWith(int signal)
    {
        kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int port() const { return m_port; }
    const std::string &firstLine() const { return m_firstLine; }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    std::string m_firstLine;
    int m_port = -1;
};

TEST(ServerProcess, KeepsAnalysesAcrossARestart)
{
    test::ScratchDir data;
    const std::vector<std::string> args {"--listen", "127.0.0.1:0", "--data", data.path().string()};
    std::string id, json;
    {
        ServerProcess server(args);
        ASSERT_GT(server.port(), 0) << server.firstLine();
        const auto upload
            = test::roundTrip(server.port(), test::programUpload("C:\\r.gpx", test::hillGpx(120)));
        ASSERT_EQ(upload.status, 302);
        id = upload.header("location").substr(25);
        json = test::roundTrip(server.port(), test::programGet("/analizado.json?id=" + id)).body;
        EXPECT_EQ(server.stopWith(SIGTERM), 0);
    }
    ServerProcess again(args);
    ASSERT_GT(again.port(), 0) << again.firstLine();
    EXPECT_EQ(test::roundTrip(again.port(), test::programGet("/analizado_ifr.asp?id=" + id)).status,
              200);
    EXPECT_EQ(test::roundTrip(again.port(), test::programGet("/analizado.json?id=" + id)).body,
              json);
    EXPECT_EQ(again.stopWith(SIGINT), 0);
}

TEST(ServerProcess, RefusesBadOptions)
{
    ServerProcess server({"--max-upload", "lots"});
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
    std::string command = TORVEL_SERVER_EXE;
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
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>> {
             {"--verbose"}, {"--data"}, {"--max-upload", "lots"}}) {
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
