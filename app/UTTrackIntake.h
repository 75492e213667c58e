// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QDragMoveEvent;
class QDropEvent;
class QFileDialog;
class QPlainTextEdit;
class QWidget;

// Two ways a track comes in: files dropped from the file manager onto one text box, which
// alone takes them, and the open dialog, which keeps the last choice between openings.
// Hands the chosen path on and decides nothing about the analysis itself. Paths handed on
// are the file system's bytes.
class TTrackIntake : public QObject
{
public:
    using TAnalyse = std::function<void(const std::string &path)>;

    // target is the drop's text box; analyse gets the first dropped path. The open dialog
    // ("oDialog") is a child of window.
    TTrackIntake(QPlainTextEdit *target, TAnalyse analyse, QWidget *window);

    // A drag entering or moving over the text box: true when the box takes it, that is
    // while it is shown and the drag's first entry is a local file; offered as a copy,
    // since the track is read, never moved. False: the box's own handling applies.
    bool TakeDrag(QDragMoveEvent *drag);
    // A drop on the text box: true when the box takes it (as TakeDrag). Its first path,
    // whole, goes to analyse once the drop is over (the file manager waits for its end);
    // when the path cannot be read or analyse throws, the error box "Fichero de track
    // incorrecto." is shown instead.
    bool TakeDrop(QDropEvent *drop);

    // Shows the open dialog modally with the last accepted path and filter entry (at first
    // the current folder and the first entry). Returns the chosen path, or nothing when the
    // user cancels; a cancel leaves what the next opening shows unchanged.
    std::optional<QString> ChooseFile();

private:
    QPlainTextEdit *FTarget = nullptr;
    TAnalyse FAnalyse;
    QFileDialog *FDialog = nullptr;
    QString FFolder; // shown until a first choice
    QString FPath; // the last accepted path
    QString FFilter; // the filter entry selected with it
};
