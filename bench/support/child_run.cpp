// SPDX-License-Identifier: MIT
#include "child_run.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace torvel::bench {

// The reply pipe is made before the fork so that the child inherits its write end; if pipe fails,
// a default ChildRun (ok false) comes back and no child is started.
ChildRun runInChild(const std::function<int(int out)> &body, void *reply, std::size_t replyBytes)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        // The body's result becomes the exit status; _exit skips atexit handlers and the flushing
        // of stdio buffers copied from the parent.
        _exit(body(pipeEnds[1]));
    }
    // The parent drops its write end, so read sees end of file once the child ends, even when it
    // wrote nothing.
    close(pipeEnds[1]);
    if (pid > 0 && replyBytes > 0) {
        std::vector<char> got(replyBytes);
        // One read only; fewer bytes than replyBytes leaves reply untouched.
        if (read(pipeEnds[0], got.data(), replyBytes) == ssize_t(replyBytes))
            std::copy(got.begin(), got.end(), static_cast<char *>(reply));
    }
    close(pipeEnds[0]);
    ChildRun run;
    int status = 0;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.peakKib = usage.ru_maxrss;
    // For example, user 1 s 600000 µs plus system 0 s 500000 µs gives 1 + 1.1 = 2.1 s.
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child ended by a signal is not WIFEXITED, so ok stays false.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace torvel::bench
