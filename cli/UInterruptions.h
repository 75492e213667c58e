// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The signals of one run of torvel-analyze: its time limit (SIGALRM) and SIGINT/SIGTERM.
// Before the download nothing needs cleaning up: the limit's expiry writes expiryText on
// standard error and ends the program with exit code 1, and SIGINT/SIGTERM keep their
// default action. During the download both only raise a flag that the download asks about,
// so that it ends and removes its partial file first.

// Arms the limit; call once, before anything else is done.
void ArmRunTimeout(unsigned seconds, const std::string &expiryText);

// Between these two the signals only raise the flag.
void BeginDownload();
// Asked by the download: a signal or the limit's expiry has come.
bool DownloadStopped();
// Disarms the limit and gives SIGINT/SIGTERM their default action back; one of them that
// came during the download is delivered again, ending the program as that signal does.
// Returns true when the limit expired during the download.
bool EndDownload();
