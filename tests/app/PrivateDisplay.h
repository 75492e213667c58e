// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace AppTest {

// Starts an X server of this test program's own (Xvfb, one 1600x1200 screen of 24 bits)
// and points DISPLAY at it, before any window exists. The pointer, the keyboard focus and
// the windows' stacking then belong to this test alone, however many window tests run side
// by side (ctest -j) and whatever else the machine shows. The server ends with the test
// program. Returns false, DISPLAY unchanged, when no server could be started in 60 s.
bool UsePrivateDisplay();

// Starts the window manager openbox on the display that DISPLAY names and waits until it
// manages windows (its start-up command has run). It ends with the test program, before
// the display. Returns false, with the reason in *error, when openbox is not installed, did
// not start or was not ready within 60 s.
bool UseWindowManager(std::string *error);

} // namespace AppTest
