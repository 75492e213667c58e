// SPDX-License-Identifier: MIT
#pragma once

// What a screen reader finds of a window over AT-SPI, read through QAccessible: the
// interfaces below a root, walked from parent to child as the bridge walks them. Qt's own
// interfaces are classes private to its libraries, whose vtables UndefinedBehaviorSanitizer
// cannot check from a test: a test that includes this is built with -fno-sanitize=vptr.

#include <QAccessible>
#include <QList>
#include <QObject>

namespace AppTest {

// Every interface below root (root left out), parents before their children. Checks on the
// way that each parent knows its child's index, as the bridge relies on.
inline QList<QAccessibleInterface *> AccessibleTree(QAccessibleInterface *root,
                                                    bool *consistent = nullptr)
{
    QList<QAccessibleInterface *> found;
    QList<QAccessibleInterface *> pending {root};
    while (!pending.isEmpty()) {
        QAccessibleInterface *parent = pending.takeFirst();
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface *child = parent->child(i);
            if (!child)
                continue;
            if (consistent && parent->indexOfChild(child) != i)
                *consistent = false;
            found.append(child);
            pending.append(child);
        }
    }
    return found;
}

// The interface of an object, as the bridge hands it out.
inline QAccessibleInterface *Accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace AppTest
