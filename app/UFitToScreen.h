// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QSize>

// The main window's start place on a screen, in outer geometry (frame and caption bar
// included). `area` is the screen's available area: the desktop less its panels.

// The wanted rectangle where it lies inside the area. Otherwise it is shrunk to the area
// where it is larger, then moved the least that brings it inside. An empty area (no
// screen known) leaves it as it is.
QRect FitToArea(const QRect &wanted, const QRect &area);

// The minimum size, cut down to the area's size where it is larger, so that a window at
// its minimum still fits. An empty area leaves it as it is.
QSize MinimumWithin(const QSize &minimum, const QRect &area);
