// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// What assistive technology (a screen reader over AT-SPI) is told of the program's windows
// beyond Qt's own descriptions: a link label (TLinkLabel) is a link, named by its text (or
// its accessible name), whose one action follows it; a divider line is a separator; and a
// frame leaves out the children hidden with HideFromAssistiveTechnology.

// Installs those descriptions for the whole program; later calls do nothing. A window calls
// it before it builds its first control, so that no frame of it is described without them.
void InstallAccessibleInterfaces();

// Leaves the widget, a child of a frame (QFrame), out of what assistive technology reads,
// for a control that only doubles another: a title's shadow. It stays on the screen.
void HideFromAssistiveTechnology(QWidget *widget);
