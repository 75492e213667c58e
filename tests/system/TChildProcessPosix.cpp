// SPDX-License-Identifier: MIT
#include "TChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX requires no header to declare environ, so it is declared here for childEnvironment to
// walk.
extern char **environ;

namespace {

// The test's environment with options' variables set.
std::vector<std::string> childEnvironment(const TChildOptions &options)
{
    // An inherited entry is dropped when it starts with "NAME=" for any option variable, compared
    // case-sensitively, and the options are then appended, so a variable is replaced instead of
    // appearing twice: inherited "LANG=C" with option LANG set to "es_ES" leaves only
    // "LANG=es_ES", at the end.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto &[name, value] : options.Environment)
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto &[name, value] : options.Environment)
        env.push_back(std::string(name).append("=").append(value));
    return env;
}

// Returns a null-terminated array pointing into texts, which must stay alive and unresized while
// the array is in use.
std::vector<char *> pointers(std::vector<std::string> &texts)
{
    std::vector<char *> p;
    p.reserve(texts.size() + 1);
    for (std::string &t : texts)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

TChildRun RunChild(const std::string &program, const std::vector<std::string> &arguments,
                   const TChildOptions &options)
{
    TChildRun run;
    int out[2], err[2];
    // O_CLOEXEC keeps every pipe end out of the child, except the two write ends that the dup2
    // actions copy onto descriptors 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    std::vector<std::string> args {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = childEnvironment(options);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so a child that reads it sees end of input at once
    // instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!options.WorkingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.WorkingFolder.c_str());
    pid_t pid = -1;
    // The pointer arrays are temporaries that live until the end of this full expression, which
    // covers the whole posix_spawn call.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers(args).data(),
                                    pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::seconds(options.TimeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *texts[2] = {&run.Out, &run.Err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // An interrupted poll simply loops again; any other poll failure stops reading.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up also triggers a read, which then returns 0 and closes that pipe; closed
            // entries are set to -1, which poll ignores.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    int status = 0;
    // Polls for the child's end every 10 ms against the same deadline that limited reading.
    while (!timedOut && ::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            timedOut = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The killed child is still reaped so it does not linger as a zombie; ExitCode stays -1.
    if (timedOut) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    // A child ended by a signal also reports -1.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
