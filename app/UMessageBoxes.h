// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The program's standard message boxes: modal, centred on the screen, with the kind's
// English caption and system icon and the Spanish text ("\r\n" breaks the line).
// Enter presses OK or Yes; Esc presses OK or No. Each returns once the box is closed.

// Caption "Warning", exclamation icon, one "OK" button.
void ShowWarning(const QString &text);
// Caption "Error", stop icon, one "OK" button.
void ShowError(const QString &text);
// Caption "Confirm", question icon, "&Yes" (default) and "&No" (Esc). True only for Yes:
// the box's close button counts as No.
bool ConfirmYesNo(const QString &text);
// The general error report: the given caption, stop icon, one "OK" button.
void ShowErrorReport(const QString &caption, const QString &text);
