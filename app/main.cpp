// SPDX-License-Identifier: MIT
// torvelcalc: the application object, the main window and the event loop.
#include "UStartUp.h"

int main(int argc, char **argv)
{
    return RunTorvelCalc(argc, argv);
}
