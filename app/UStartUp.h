// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QWidget;

// The program's start-up: the web view's settings, the application object, the main window
// shown and the event loop until the window has closed; returns the loop's exit code.
// prepare, when given, sees the main window before it is first shown. Expects argc and argv
// to outlive the call (the application object keeps them). A worker still running at the
// end neither delays it nor calls into what is gone: the process then ends at once.
int RunTorvelCalc(int &argc, char **argv, const std::function<void(QWidget &)> &prepare = {});
