// SPDX-License-Identifier: MIT
#include "PrivateDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AppTest {

namespace {

// How long Xvfb may take to come up on a loaded machine.
const int kStartTimeoutMs = 60000;

pid_t gServer = -1;

void StopServer()
{
    if (gServer > 0) {
        ::kill(gServer, SIGTERM);
        ::waitpid(gServer, nullptr, 0);
        gServer = -1;
    }
}

} // namespace

bool UsePrivateDisplay()
{
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    if (child == 0) {
        // The server must not outlive the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(ready[0]);
        // Xvfb picks a free display number and writes it to this descriptor once it
        // accepts clients.
        const std::string fd = std::to_string(ready[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
                 "-nolisten", "tcp", static_cast<char *>(nullptr));
        std::perror("Xvfb");
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    for (;;) {
        pollfd p {ready[0], POLLIN, 0};
        const int rc = ::poll(&p, 1, kStartTimeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        char c = 0;
        if (rc <= 0 || ::read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(ready[0]);
    if (number.empty()) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        return false;
    }
    gServer = child;
    std::atexit(StopServer);
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace AppTest
