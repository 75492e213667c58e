// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QFrame;

// The About window: the program's name, a picture, credits and the three links (the
// service's site, the author's site, a new mail to the author). Built afresh for each
// showing; shown modally by the main window and freed afterwards.
class TFormAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *owner = nullptr);
    ~TFormAbout() override;
};

// Refers to the About window while it is shown, empty otherwise.
extern TFormAbout *FormAbout;
