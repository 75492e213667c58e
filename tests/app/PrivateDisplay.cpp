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
pid_t gWindowManager = -1;

void Stop(pid_t &child)
{
    if (child > 0) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        child = -1;
    }
}

void StopServer()
{
    Stop(gServer);
}

// Registered after the server's, so it runs first: the window manager ends before its display.
void StopWindowManager()
{
    Stop(gWindowManager);
}

} // namespace

bool UsePrivateDisplay(int width, int height)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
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
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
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

// An openbox configuration that keeps a strip of taskBar pixels free along the bottom edge
// (its other settings are openbox's defaults); false when it could not be written.
bool WriteTaskBarConfig(const std::string &path, int taskBar)
{
    FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    const int written = std::fprintf(file,
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                     "  <margins><top>0</top><bottom>%d</bottom>"
                                     "<left>0</left><right>0</right></margins>\n"
                                     "</openbox_config>\n",
                                     taskBar);
    return std::fclose(file) == 0 && written > 0;
}

bool UseWindowManager(std::string *error, int taskBar)
{
    const auto fail = [error](const std::string &why) {
        *error = why;
        return false;
    };
    // openbox runs its --startup command once it manages the screen; the command leaves a
    // file that says so.
    std::string folder = "/tmp/openbox-ready.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return fail("no temporary folder for openbox's start-up mark");
    const std::string mark = folder + "/ready";
    const std::string startup = "touch " + mark;
    // openbox reads its configuration at its start only: it may go once openbox is ready.
    const std::string config = folder + "/rc.xml";
    if (taskBar > 0 && !WriteTaskBarConfig(config, taskBar)) {
        ::rmdir(folder.c_str());
        return fail("could not write openbox's configuration");
    }
    pid_t child = ::fork();
    if (child < 0)
        return fail("fork failed");
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (taskBar > 0)
            ::execlp("openbox", "openbox", "--config-file", config.c_str(), "--startup",
                     startup.c_str(), static_cast<char *>(nullptr));
        else
            ::execlp("openbox", "openbox", "--startup", startup.c_str(),
                     static_cast<char *>(nullptr));
        std::perror("openbox");
        ::_exit(127);
    }
    bool ready = false;
    for (int waited = 0; waited < kStartTimeoutMs && !ready; waited += 20) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            ::unlink(config.c_str());
            ::rmdir(folder.c_str());
            return fail(WIFEXITED(status) && WEXITSTATUS(status) == 127
                            ? "openbox is not installed (scripts/setup-deps installs it)"
                            : "openbox ended at its start");
        }
        ready = ::access(mark.c_str(), F_OK) == 0;
        if (!ready)
            ::usleep(20000);
    }
    ::unlink(mark.c_str());
    ::unlink(config.c_str());
    ::rmdir(folder.c_str());
    if (!ready) {
        Stop(child);
        return fail("openbox was not ready within 60 s");
    }
    gWindowManager = child;
    std::atexit(StopWindowManager);
    return true;
}

} // namespace AppTest
