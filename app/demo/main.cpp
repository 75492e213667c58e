// SPDX-License-Identifier: MIT
// torvelcalc-demo SCREENSHOT TRACK: the program analysing TRACK, as torvelcalc TRACK does;
// once the result page has loaded, a picture of the window goes to SCREENSHOT (PNG) and the
// program ends. For scripts/demo on a machine without a display; not installed.
#include "UStartUp.h"
#include "UTDemoScreenshot.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: torvelcalc-demo SCREENSHOT TRACK\n");
        return 2;
    }
    const QString screenshot = QFile::decodeName(argv[1]);
    // The window sees the track as the program's first argument.
    char *programArgv[] = {argv[0], argv[2], nullptr};
    int programArgc = 2;
    return RunTorvelCalc(programArgc, programArgv,
                         [&](QWidget &window) { InstallDemoScreenshot(&window, screenshot); });
}
