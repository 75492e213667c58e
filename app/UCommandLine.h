// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// torvelcalc's command line. Only its first argument counts: "--help" and "--version" are
// the program's options; any other first argument that begins with "--" is an unknown
// option; anything else, also a path that begins with a single "-", is left to the window,
// which analyses it when it names an existing file. A file whose name begins with "--" is
// named as "./--name".
struct TCommandLine
{
    enum class TKind { Run, Help, Version, UnknownOption };
    TKind Kind = TKind::Run;
    std::string Option; // the unknown option
};

TCommandLine ReadCommandLine(int argc, const char *const *argv);

// What --help prints, ending in a line break.
const char *UsageText();
