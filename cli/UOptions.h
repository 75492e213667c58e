// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// The command line of torvel-analyze.
struct TOptions
{
    bool Verbose = false;
    std::string Track;
    bool HavePdf = false;
    std::string Pdf;
    // The whole run's limit, upload and download (--timeout).
    unsigned TimeoutSeconds = 300;
};

enum class TParseOutcome {
    Run, // options holds a track to analyse
    Help, // --help: the help text goes to standard output
    Version, // --version
    Usage, // the usage line goes to standard error (what was wrong, if anything, is written)
    Refused, // an unknown option or a bad value, already named in one line on standard error
};

// --timeout takes whole seconds in this range.
inline constexpr unsigned kMaxTimeoutSeconds = 1000000;

// arguments: the command line, the program's name first.
TParseOutcome ParseOptions(const std::vector<std::string> &arguments, TOptions &options);

// The usage line, and what the short help says after it: what the program does, its
// options and its exit codes.
extern const char kUsageLine[];
extern const char kHelpBody[];
