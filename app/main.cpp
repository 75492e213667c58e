// SPDX-License-Identifier: MIT
// torvelcalc: the application object, the main window and the event loop; --help and
// --version answer on standard output without a window.
#include "UCommandLine.h"
#include "UStartUp.h"

#include <cstdio>

int main(int argc, char **argv)
{
    const TCommandLine line = ReadCommandLine(argc, argv);
    switch (line.Kind) {
    case TCommandLine::TKind::Help:
        std::fputs(UsageText(), stdout);
        return 0;
    case TCommandLine::TKind::Version:
        std::printf("torvelcalc %s\n", TORVEL_VERSION);
        return 0;
    case TCommandLine::TKind::UnknownOption:
        std::fprintf(stderr, "torvelcalc: unknown option %s (torvelcalc --help shows the usage)\n",
                     line.Option.c_str());
        return 2;
    case TCommandLine::TKind::Run:
        break;
    }
    return RunTorvelCalc(argc, argv);
}
