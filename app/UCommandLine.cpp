// SPDX-License-Identifier: MIT
#include "UCommandLine.h"

// Only argv[1] is read. Fewer than two arguments or a null argv[1] leave the default Run kind with
// an empty Option, and any later arguments are ignored.
TCommandLine ReadCommandLine(int argc, const char *const *argv)
{
    TCommandLine line;
    if (argc < 2 || argv[1] == nullptr)
        return line;
    const std::string first = argv[1];
    if (first == "--help") {
        line.Kind = TCommandLine::TKind::Help;
    } else if (first == "--version") {
        line.Kind = TCommandLine::TKind::Version;
    } else if (first.rfind("--", 0) == 0) {
        line.Kind = TCommandLine::TKind::UnknownOption;
        line.Option = first;
    }
    return line;
}

// A string literal with static storage, valid for the whole run; callers print it and must not
// free it.
const char *UsageText()
{
    return "usage: torvelcalc [TRACK]\n"
           "       torvelcalc --help | --version\n"
           "Shows the Torvel difficulty index of a GPS track (GPX, PLT, TRK, CRS or TCX).\n"
           "TRACK, when it names an existing file, is analysed as the window opens; tracks\n"
           "can also be dropped on the window or chosen with Ctrl+O.\n"
           "  --help     show this text and exit\n"
           "  --version  show the program's version and exit\n"
           "The environment variable TORVEL_SERVICE_URL sets the service's address.\n";
}
