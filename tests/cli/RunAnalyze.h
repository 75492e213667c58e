// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// torvel-analyze run as a child process pointed at serviceUrl. ExitCode is -1 when it did
// not end normally within two minutes.
struct TRun
{
    int ExitCode = -1;
    std::string Out, Err;
};

inline TRun runAnalyze(const QStringList &arguments, const std::string &serviceUrl)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TORVEL_SERVICE_URL", QString::fromStdString(serviceUrl));
    process.setProcessEnvironment(env);
    process.start(TORVEL_ANALYZE_PATH, arguments);
    TRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}

// torvel-analyze started as a child process pointed at serviceUrl, its output discarded,
// for a test that signals it; killed when still running as the object goes.
class TAnalyzeChild
{
public:
    TAnalyzeChild(const std::vector<std::string> &arguments, const std::string &serviceUrl)
    {
        std::vector<std::string> args {TORVEL_ANALYZE_PATH};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env {"TORVEL_SERVICE_URL=" + serviceUrl};
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("TORVEL_SERVICE_URL=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char *> envp;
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
