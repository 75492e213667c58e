// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// For running the program without a person in front of it (scripts/demo on a machine
// without a display): when the environment variable TORVELCALC_SCREENSHOT names a file,
// the first result page that the window's web view "wbTorvel" loads is followed by a
// picture of the whole window, saved to that file as PNG, and the event loop ends without
// the close question. Without the variable this does nothing.
void InstallDemoScreenshot(QWidget *window);
