// SPDX-License-Identifier: MIT
// The About window as the main window shows it: from its tool bar button, modally, a fresh
// window each time and FormAbout empty afterwards, and analyses that complete while it is
// open showing their result or warning at once.
#include "AppTestSupport.h"
#include "FAbout.h"
#include "UTScriptedHttpServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

using namespace AppTest;

namespace {

// The About window's tool bar button, as a person finds it: the button of the tool bar
// that carries ActionIrWebAutor.
QWidget *AboutButton(TFormMain &window)
{
    auto *action = window.findChild<QAction *>(QStringLiteral("ActionIrWebAutor"));
    auto *toolBar = window.findChild<QToolBar *>(QStringLiteral("tbMain"));
    if (!action || !toolBar)
        return nullptr;
    for (auto *button : toolBar->findChildren<QToolButton *>())
        if (button->defaultAction() == action && button->isVisible())
            return button;
    return nullptr;
}

// Clicks the button and runs `whileOpen` once the About window is up; returns when the
// About window's modal showing has ended. A window that `whileOpen` leaves open is closed,
// so a failing check never hangs the test.
void WithAboutWindow(TFormMain &window, const std::function<void(TFormAbout *)> &whileOpen)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ran || !FormAbout || !FormAbout->isVisible())
            return;
        ran = true;
        poll.stop();
        whileOpen(FormAbout);
        if (FormAbout && FormAbout->isVisible())
            FormAbout->reject();
    });
    poll.start();
    QTest::mouseClick(AboutButton(window), Qt::LeftButton); // returns after exec()
    QVERIFY2(ran, "the About window did not open");
}

} // namespace

class TstFAboutMain : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TFormMain> FWindow;

private slots:
    void init()
    {
        SetProgramArguments({});
        ParkPointer();
        FWindow = ShowMainWindow();
        QVERIFY(AboutButton(*FWindow));
    }
    void cleanup()
    {
        WaitForAnalysesToEnd();
        while (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(0);
        FWindow.reset();
    }

    void EachOpeningBuildsAFreshWindow_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("closed with Cerrar") << false;
        QTest::newRow("closed with the close box") << true;
    }
    void EachOpeningBuildsAFreshWindow()
    {
        QFETCH(bool, closeBox);
        QCOMPARE(FormAbout, nullptr);
        QPointer<TFormAbout> first;
        for (int opening = 0; opening < 2; ++opening) {
            bool checked = false;
            WithAboutWindow(*FWindow, [&](TFormAbout *about) {
                QVERIFY(!about->parentWidget());
                QVERIFY(about->isModal());
                QCOMPARE(QApplication::activeModalWidget(), about);
                // nothing of the first showing survives into the second
                QVERIFY(!about->property("seen").isValid());
                about->setProperty("seen", true);
                if (opening == 0)
                    first = about;
                else
                    QVERIFY(first.isNull());
                if (closeBox)
                    about->close();
                else
                    QTest::mouseClick(about->findChild<QPushButton *>(QStringLiteral("btnCerrar")),
                                      Qt::LeftButton);
                checked = true;
            });
            QVERIFY(checked);
            QCOMPARE(FormAbout, nullptr);
            QVERIFY2(first.isNull(), "the About window was not freed");
            QVERIFY(FWindow->isVisible());
        }
    }

    void AnalysisCompletingWhileOpenShowsAtOnce_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("success: the track's name") << true;
        QTest::newRow("failure: the warning over the About window") << false;
    }
    void AnalysisCompletingWhileOpenShowsAtOnce()
    {
        QFETCH(bool, succeeds);
        // The answer waits until the About window is open, so the analysis still runs then.
        TScriptedHttpServer server;
        TScriptedAnswer held {succeeds ? HtmlAnswer("<a href=\"../analizado_pdf.asp?id=5\">PDF</a>")
                                       : TScriptedHttpServer::answer(404, "Not Found", {}, "no")};
        held.Held = true;
        server.script({held});
        server.start();
        UseService(server.baseUrl());

        TFormMainProbe::AnalizarTrack(*FWindow, QFile::encodeName(SampleTrack()).toStdString());
        bool runningWhenOpened = false;
        bool completedWhileOpen = false;
        bool warningOverAbout = false;
        bool aboutOpenAfterWarning = false;
        WithAboutWindow(*FWindow, [&](TFormAbout *about) {
            runningWhenOpened = BusyPanel(FWindow.get())->isVisible();
            server.releaseHeld();
            if (succeeds) {
                completedWhileOpen
                    = WaitUntil([&] { return Panel0(FWindow.get())->text() == "vuelta.gpx"; });
            } else {
                // The warning runs its own modal loop inside the completion, so it is
                // answered from a timer that fires in that loop, as a person would.
                TMessageBoxWatch warning([&](QMessageBox *box) {
                    warningOverAbout = box->text() == kFailureWarning && about->isVisible();
                    PressButton(box, QStringLiteral("OK"));
                });
                warning.Wait();
                aboutOpenAfterWarning = about->isVisible();
                completedWhileOpen = warningOverAbout;
            }
            QVERIFY(!BusyPanel(FWindow.get())->isVisible());
        });
        QVERIFY(runningWhenOpened);
        QVERIFY(completedWhileOpen);
        if (succeeds) {
            QCOMPARE(QString::fromStdString(TFormMainProbe::UrlPDF(*FWindow)),
                     QString::fromStdString(server.baseUrl()) + "analizado_pdf.asp?id=5");
        } else {
            QVERIFY(warningOverAbout);
            QVERIFY(aboutOpenAfterWarning);
        }
        QCOMPARE(FormAbout, nullptr);
    }
};

TORVEL_APP_TEST_MAIN(TstFAboutMain)

#include "tst_fabout_main.moc"
