// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace AppTest {

// Starts an X server of this test program's own (Xvfb, one screen of width x height pixels
// of 24 bits) and points DISPLAY at it, before any window exists. The pointer, the keyboard
// focus and the windows' stacking then belong to this test alone, however many window tests
// run side by side (ctest -j) and whatever else the machine shows. The server ends with the
// test program. Returns false, DISPLAY unchanged, when no server could be started in 60 s.
bool UsePrivateDisplay(int width = 1600, int height = 1200);

// Starts the window manager openbox on the display that DISPLAY names and waits until it
// manages windows (its start-up command has run). With a taskBar height, openbox keeps that
// strip along the bottom edge free, as a task bar would, and leaves it out of the work area
// it announces (_NET_WORKAREA, the screen's available area). It ends with the test program,
// before the display. Returns false, with the reason in *error, when openbox is not
// installed, did not start or was not ready within 60 s.
bool UseWindowManager(std::string *error, int taskBar = 0);

} // namespace AppTest
