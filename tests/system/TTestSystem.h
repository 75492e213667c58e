// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Sets (or with nullptr removes) a variable of the test's own environment.
void SetEnvironmentEntry(const std::string &name, const char *value);

// The running test's executable file, as the system names it.
std::string RunningExecutable();

// The two ends of a fresh pipe as file descriptors, -1 when none could be made.
struct TPipeEnds
{
    int Read = -1;
    int Write = -1;
};
TPipeEnds MakePipe();
bool IsOpenInTheProcess(int fd);
void CloseDescriptor(int fd);

// Whether a writer that asks for path's lock (an exclusive one) would be kept out right now.
bool WritersKeptOut(const std::string &path);

// Makes a FIFO at path; false where the system has none in its file system (Windows).
bool MakeFifo(const std::string &path);

// Whether a file may have this name (a name only, no folder): POSIX takes every byte but
// '/' and NUL; Windows no control character nor any of <>:"/\|?*.
bool FileSystemTakesName(const std::string &name);

// Whether the test runs under Wine, whose sockets differ from Windows' in a few points.
bool RunsUnderWine();
