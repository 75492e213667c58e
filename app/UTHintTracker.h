// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

// The status line's automatic hints. At every idle moment of the main thread it looks up
// the hint of the widget under the pointer (a tool button: its action's status tip; any
// other widget: the hint set with SetHint; none: its parent's, up to its window; no widget
// of the program: none) and, whenever it differs from the one last looked up, hands it to
// the display function.
class THintTracker : public QObject
{
    Q_OBJECT
public:
    // Expects a running QApplication; `display` is called on the main thread only.
    THintTracker(std::function<void(const QString &)> display, QObject *parent = nullptr);

    static void SetHint(QWidget *widget, const QString &hint);
    // The hint that applies to the widget, after the parent rule; empty for none.
    static QString HintOf(const QWidget *widget);

    // Looks the hint up once now (the idle moments call this).
    void Poll();

private:
    std::function<void(const QString &)> FDisplay;
    QString FLastHint;
    // Idle moments do not come while the pointer moves over a still program, so a slow
    // timer wakes the loop now and then.
    QTimer FTimer;
};
