// SPDX-License-Identifier: MIT
#pragma once

#include "TChildProcess.h"
#include "TTestSystem.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using TRun = TChildRun;

// torvel-analyze of this build: TORVEL_ANALYZE_RELATIVE is its path from the test's own
// folder, so that it is found under Wine too, where the build's paths are no Windows paths.
inline std::string AnalyzeProgram()
{
    return (std::filesystem::u8path(RunningExecutable()).parent_path()
            / std::filesystem::u8path(TORVEL_ANALYZE_RELATIVE))
        .lexically_normal()
        .u8string();
}

// torvel-analyze run as a child process pointed at serviceUrl, in the test's folder or the
// one given. ExitCode is -1 when it did not end normally within two minutes.
inline TRun runAnalyze(const std::vector<std::string> &arguments, const std::string &serviceUrl,
                       const std::string &workingFolder = {})
{
    TChildOptions options;
    options.Environment = {{"TORVEL_SERVICE_URL", serviceUrl}};
    options.WorkingFolder = workingFolder;
    return RunChild(AnalyzeProgram(), arguments, options);
}

#if !defined(_WIN32)
// torvel-analyze started as a child process pointed at serviceUrl, its output discarded,
// for a test that signals it; killed when still running as the object goes.
class TAnalyzeChild
{
public:
    TAnalyzeChild(const std::vector<std::string> &arguments, const std::string &serviceUrl)
    {
        std::vector<std::string> args {AnalyzeProgram()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        argv.reserve(args.size() + 1);
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env {"TORVEL_SERVICE_URL=" + serviceUrl};
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("TORVEL_SERVICE_URL=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char *> envp;
        envp.reserve(env.size() + 1);
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TAnalyzeChild()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TAnalyzeChild(const TAnalyzeChild &) = delete;
    TAnalyzeChild &operator=(const TAnalyzeChild &) = delete;

    bool Started() const { return FPid > 0; }
    void Signal(int signal) const { ::kill(FPid, signal); }

    // Waits up to a minute for the child's end; false when it still runs.
    bool Wait(int &status)
    {
        for (int i = 0; i < 600; ++i) {
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    pid_t FPid = -1;
};
#endif
