// SPDX-License-Identifier: MIT
#include "UTHintTracker.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace {

// SetHint stores the hint under this dynamic property name and OwnHint reads it back from the same
// name.
const char *const kHintProperty = "torvelHint";

QString OwnHint(const QWidget *widget)
{
    // For a tool button with a default action, the action's status tip counts even when it is
    // empty, and any property on the button is ignored. An empty tip then passes to the parent.
    if (const auto *button = qobject_cast<const QToolButton *>(widget)) {
        if (const QAction *action = button->defaultAction())
            return action->statusTip();
    }
    return widget->property(kHintProperty).toString();
}

} // namespace

THintTracker::THintTracker(std::function<void(const QString &)> display, QObject *parent)
    : QObject(parent), FDisplay(std::move(display))
{
    // aboutToBlock fires each time the main thread's dispatcher is about to wait, that is, at each
    // idle moment.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &THintTracker::Poll);
    FTimer.setInterval(200);
    connect(&FTimer, &QTimer::timeout, this, &THintTracker::Poll);
    FTimer.start();
}

void THintTracker::SetHint(QWidget *widget, const QString &hint)
{
    widget->setProperty(kHintProperty, hint);
}

QString THintTracker::HintOf(const QWidget *widget)
{
    // The walk stops at the first non-empty hint or at a window, whose hint, even an empty one, is
    // final, so a hint never crosses into an outer window. A null widget gives an empty hint.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        QString hint = OwnHint(w);
        if (!hint.isEmpty() || w->isWindow())
            return hint;
    }
    return QString();
}

void THintTracker::Poll()
{
    const QString hint = HintOf(QApplication::widgetAt(QCursor::pos()));
    // FLastHint starts empty, so display is first called once a non-empty hint appears, and
    // repeated equal lookups call nothing.
    if (hint == FLastHint)
        return;
    FLastHint = hint;
    FDisplay(hint);
}
