// SPDX-License-Identifier: MIT
#include "UInterruptions.h"

#include "UProcess.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

// Written before the handlers are installed, only read by them afterwards.
std::string gExpiryText;
volatile std::sig_atomic_t gDownloading = 0;
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gExpired = 0;

void onAlarm(int)
{
    if (gDownloading) {
        gExpired = 1;
        return;
    }
    // Only async-signal-safe calls from here on.
    const char *text = gExpiryText.data();
    std::size_t left = gExpiryText.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            break;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
    EndProcessAtOnce(1);
}

void onStop(int signal)
{
    gStopSignal = signal;
}

// Without SA_RESTART, so that a wait inside the download returns and it asks at once.
void handle(int signal, void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void ArmRunTimeout(unsigned seconds, const std::string &expiryText)
{
    gExpiryText = expiryText;
    handle(SIGALRM, &onAlarm);
    ::alarm(seconds);
}

void BeginDownload()
{
    gDownloading = 1;
    handle(SIGINT, &onStop);
    handle(SIGTERM, &onStop);
}

bool DownloadStopped()
{
    return gStopSignal != 0 || gExpired != 0;
}

bool EndDownload()
{
    ::alarm(0);
    handle(SIGINT, SIG_DFL);
    handle(SIGTERM, SIG_DFL);
    gDownloading = 0;
    if (gStopSignal != 0)
        std::raise(gStopSignal);
    return gExpired != 0;
}
