// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The full path of the running program's executable file, as UTF-8; empty when the system
// does not tell. One implementation per system: UExecutablePathPosix.cpp (/proc/self/exe),
// UExecutablePathWindows.cpp (GetModuleFileNameW).
std::string ExecutablePath();
