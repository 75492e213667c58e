// SPDX-License-Identifier: MIT
#pragma once

class QString;
class QWidget;

// For showing the program without a person in front of it (scripts/demo on a machine
// without a display): the first result page that the window's web view "wbTorvel" loads is
// followed by a picture of the whole window, saved to path as PNG, and the event loop ends
// without the close question.
void InstallDemoScreenshot(QWidget *window, const QString &path);
