// SPDX-License-Identifier: MIT
#pragma once

// Answers the modal windows (file dialogs, print dialogs, message boxes) that a blocking
// call such as QAction::trigger() opens, one scripted step per window in the order they
// come up, as a person would. A window that comes up with no step left is recorded in
// unexpected() and closed; one that a step leaves open is closed too, so a failing test
// never hangs in a dialog's loop.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>

class TModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget *)>;

    TModalScript()
    {
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start(10);
    }

    void expect(Step step) { FSteps.push_back(std::move(step)); }

    // A message box of the program: its icon, caption and text (as Qt shows it, "\n"
    // between lines) are checked and its "OK" button pressed.
    void expectMessageBox(QMessageBox::Icon icon, const QString &caption, const QString &text)
    {
        expect([icon, caption, text](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY2(box,
                     qPrintable(QStringLiteral("expected a message box, got ")
                                + QString::fromLatin1(w->metaObject()->className())));
            QCOMPARE(box->icon(), icon);
            QCOMPARE(box->windowTitle(), caption);
            QCOMPARE(box->text(), text);
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == QStringLiteral("OK")) {
                    b->click();
                    return;
                }
            }
            QFAIL("the box has no OK button");
        });
    }

    bool done() const { return FSteps.empty(); }
    bool waitDone(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return done(); }, timeoutMs);
    }
    const QStringList &unexpected() const { return FUnexpected; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FCurrent && event->type() == QEvent::Hide) {
            FCurrent->removeEventFilter(this);
            FCurrent = nullptr;
        }
        return false;
    }

private:
    static QString Describe(QWidget *w)
    {
        auto *box = qobject_cast<QMessageBox *>(w);
        return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"")
            + w->windowTitle() + QStringLiteral("\"")
            + (box ? QStringLiteral(": ") + box->text() : QString());
    }

    static void Dismiss(QWidget *w)
    {
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }

    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        if (modal == FCurrent) {
            // A step that failed half way leaves its window open: close it after a while.
            if (++FPollsOpen > 500) {
                FUnexpected << QStringLiteral("left open: ") + Describe(modal);
                Dismiss(modal);
            }
            return;
        }
        if (FCurrent)
            FCurrent->removeEventFilter(this);
        FCurrent = modal;
        FPollsOpen = 0;
        modal->installEventFilter(this);
        if (FSteps.empty()) {
            FUnexpected << Describe(modal);
            Dismiss(modal);
            return;
        }
        Step step = std::move(FSteps.front());
        FSteps.pop_front();
        step(modal);
    }

    QTimer FTimer;
    std::deque<Step> FSteps;
    QStringList FUnexpected;
    QPointer<QWidget> FCurrent;
    int FPollsOpen = 0;
};
