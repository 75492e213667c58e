// SPDX-License-Identifier: MIT
#include "UAccessibility.h"

#include "ULinkLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace {

const char kHiddenProperty[] = "torvelHiddenFromAssistiveTechnology";

bool IsHidden(const QWidget *widget)
{
    return widget->property(kHiddenProperty).toBool();
}

// A link label as a link: its text is its name unless it has an accessible name of its
// own, and its one action (press, the action a screen reader's "activate" runs) follows it.
class TAccessibleLink : public QAccessibleWidget
{
public:
    explicit TAccessibleLink(TLinkLabel *label) : QAccessibleWidget(label, QAccessible::Link) { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Label()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State linkState = QAccessibleWidget::state();
        linkState.linked = true;
        return linkState;
    }

    QStringList actionNames() const override
    {
        return QStringList {pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (widget()->isEnabled())
            Label()->Click();
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        // No key follows a link: links take no keyboard focus.
        if (actionName == pressAction())
            return QStringList();
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    TLinkLabel *Label() const { return static_cast<TLinkLabel *>(widget()); }
};

// A frame as Qt describes one (a divider line as a separator), which leaves out the
// children hidden from assistive technology. While it has none, its children are Qt's.
class TAccessibleFrame : public QAccessibleWidget
{
public:
    explicit TAccessibleFrame(QFrame *frame) : QAccessibleWidget(frame, RoleOf(frame)) { }

    int childCount() const override
    {
        if (!HasHiddenChild())
            return QAccessibleWidget::childCount();
        return static_cast<int>(Shown().size());
    }

    QAccessibleInterface *child(int index) const override
    {
        if (!HasHiddenChild())
            return QAccessibleWidget::child(index);
        const QList<QWidget *> shown = Shown();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!HasHiddenChild())
            return QAccessibleWidget::indexOfChild(child);
        // The interfaces are compared, not asked for their objects: one of Qt's own is
        // best left uncalled here.
        const QList<QWidget *> shown = Shown();
        for (int i = 0; i < shown.size(); ++i) {
            if (QAccessible::queryAccessibleInterface(shown.at(i)) == child)
                return i;
        }
        return -1;
    }

private:
    static QAccessible::Role RoleOf(const QFrame *frame)
    {
        const QFrame::Shape shape = frame->frameShape();
        return shape == QFrame::VLine || shape == QFrame::HLine ? QAccessible::Separator
                                                                : QAccessible::Border;
    }

    // The child widgets that are no windows of their own, in their order, less the hidden.
    QList<QWidget *> Shown() const
    {
        QList<QWidget *> shown;
        for (QObject *child : widget()->children()) {
            auto *childWidget = qobject_cast<QWidget *>(child);
            if (childWidget && !childWidget->isWindow() && !IsHidden(childWidget))
                shown.append(childWidget);
        }
        return shown;
    }

    bool HasHiddenChild() const
    {
        for (QObject *child : widget()->children()) {
            auto *childWidget = qobject_cast<QWidget *>(child);
            if (childWidget && IsHidden(childWidget))
                return true;
        }
        return false;
    }
};

// Asked for each class of an object from the most derived up, before Qt's own factory. An
// interface goes with its widget's destroyed(), which ~QWidget emits first; a widget asked
// for after that asks as a QWidget, which these never answer.
QAccessibleInterface *AccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TLinkLabel"))
        return new TAccessibleLink(static_cast<TLinkLabel *>(object));
    if (className == QLatin1String("QFrame"))
        return new TAccessibleFrame(static_cast<QFrame *>(object));
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleFactory);
        return true;
    }();
    (void)installed;
}

void HideFromAssistiveTechnology(QWidget *widget)
{
    widget->setProperty(kHiddenProperty, true);
}
