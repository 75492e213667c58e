// SPDX-License-Identifier: MIT
#pragma once

// The running program as a process, one implementation per system: UProcessPosix.cpp and
// UProcessWindows.cpp.

// Whether the program runs as the system's superuser (POSIX: effective user id 0; Windows
// has none such: false).
bool RunsAsSuperuser();

// Ends the process at once with code: no destructors, no exit handlers, no flushing, every
// other thread ended with it. Safe in a POSIX signal handler.
[[noreturn]] void EndProcessAtOnce(int code);
