// SPDX-License-Identifier: MIT
// The interruptions of torvel-analyze on Windows: a thread of its own for the time limit (no
// SIGALRM), the console's control events for a stop request.
#include "UInterruptions.h"

#include "UProcess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <windows.h>

namespace {

// The exit code of a console program that Ctrl+C ended (STATUS_CONTROL_C_EXIT).
constexpr UINT kEndedByControlC = 0xC000013A;

std::mutex gMutex;
std::condition_variable gDisarmed;
bool gArmed = false;
std::string gExpiryText;
std::atomic<bool> gDownloading {false};
std::atomic<bool> gStopRequested {false};
std::atomic<bool> gExpired {false};
// Set once the download has cleaned up, for a close event that waits for it.
HANDLE gCleanedUp = nullptr;

// Called with gMutex held.
void expire()
{
    if (gDownloading) {
        gExpired = true;
        return;
    }
    std::fwrite(gExpiryText.data(), 1, gExpiryText.size(), stderr);
    std::fflush(stderr);
    EndProcessAtOnce(1);
}

BOOL WINAPI onControl(DWORD event)
{
    if (!gDownloading)
        return FALSE; // the default: the process ends
    gStopRequested = true;
    // After a close, log-off or shut-down event the system ends the process as soon as this
    // returns (and after 5 s in any case): the download's clean-up is waited for here.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(gCleanedUp, 4000);
    return TRUE;
}

} // namespace

void ArmRunTimeout(unsigned seconds, const std::string &expiryText)
{
    gExpiryText = expiryText;
    gArmed = true;
    gCleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::thread([deadline] {
        std::unique_lock<std::mutex> lock(gMutex);
        if (!gDisarmed.wait_until(lock, deadline, [] { return !gArmed; }))
            expire();
    }).detach();
}

void BeginDownload()
{
    {
        // The timer decides under the same lock: it expires either before or during the
        // download, never in between.
        std::lock_guard<std::mutex> lock(gMutex);
        gDownloading = true;
    }
    SetConsoleCtrlHandler(&onControl, TRUE);
}

bool DownloadStopped()
{
    return gStopRequested || gExpired;
}

bool EndDownload()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gArmed = false;
    }
    gDisarmed.notify_all();
    gDownloading = false;
    if (gStopRequested) {
        std::fflush(stdout);
        std::fflush(stderr);
        SetEvent(gCleanedUp);
        ExitProcess(kEndedByControlC);
    }
    SetConsoleCtrlHandler(&onControl, FALSE);
    return gExpired;
}
