// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The interruptions of one run of torvel-analyze: its time limit, and the user's or the
// system's request to stop (POSIX: SIGALRM, SIGINT and SIGTERM, UInterruptionsPosix.cpp;
// Windows: a timer thread and the console's Ctrl+C, Ctrl+Break and close events,
// UInterruptionsWindows.cpp). Before the download nothing needs cleaning up: the limit's
// expiry writes expiryText on standard error and ends the program with exit code 1, and a
// stop request has its default effect. During the download both only raise a flag that the
// download asks about, so that it ends and removes its partial file first.

// Arms the limit; call once, before anything else is done.
void ArmRunTimeout(unsigned seconds, const std::string &expiryText);

// Between these two a stop request or the limit's expiry only raises the flag.
void BeginDownload();
// Asked by the download: a stop request or the limit's expiry has come.
bool DownloadStopped();
// Disarms the limit and gives the stop requests their default effect back; one that came
// during the download has it now, ending the program as that request does (POSIX: by the
// signal; Windows: with the exit code of a console program ended by Ctrl+C). Returns true
// when the limit expired during the download.
bool EndDownload();
