// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

// How a child process is started: variables set in its environment (the rest is the
// test's own), its working folder (the test's when empty) and the longest wait for its end.
struct TChildOptions
{
    std::vector<std::pair<std::string, std::string>> Environment;
    std::string WorkingFolder;
    int TimeoutSeconds = 120;
};

// What a child process did: its exit code (-1 when it did not end by itself within the
// wait, or ended by a signal) and all it wrote to standard output and standard error. On
// Windows a CR LF written there is read as LF, as a console program writes its lines.
struct TChildRun
{
    int ExitCode = -1;
    std::string Out, Err;
};

// Runs program (a path, UTF-8) with arguments; its standard input is empty.
TChildRun RunChild(const std::string &program, const std::vector<std::string> &arguments,
                   const TChildOptions &options = {});
