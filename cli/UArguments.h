// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// The program's command line as UTF-8, its name first. POSIX: argv as it is
// (UArgumentsPosix.cpp); Windows: the UTF-16 command line, since argv holds it in the ANSI
// code page (UArgumentsWindows.cpp).
std::vector<std::string> ProgramArguments(int argc, char **argv);
