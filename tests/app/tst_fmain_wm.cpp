// SPDX-License-Identifier: MIT
// The main window under a window manager (openbox on the test's own X server): the sizes
// are outer sizes, frame and caption bar included, once the window manager has told the
// frame; and with real keys through the X server, the tool bar is reached by Tab and the
// About window opened and closed from the keyboard alone.
#include "AppTestSupport.h"
#include "FAbout.h"

#include <QApplication>
#include <QFrame>
#include <QMargins>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace AppTest;

namespace {

// Types a key as the keyboard does: xdotool hands it to the X server, which delivers it to
// the window that openbox has given the focus. Returns once the server has it.
bool PressKey(const char *key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)})
        == 0;
}

} // namespace

class TstFMainWm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TFormMain> FWindow;

    QMargins frame() const { return FWindow->windowHandle()->frameMargins(); }

private slots:
    void init()
    {
        SetProgramArguments({});
        FWindow = ShowMainWindow();
        // The window manager has framed the window: a caption bar at least.
        QTRY_VERIFY_WITH_TIMEOUT(frame().top() > 0, 30000);
    }
    void cleanup() { FWindow.reset(); }

    void StartsAtItsOuterSizeAndPlace()
    {
        QTRY_COMPARE_WITH_TIMEOUT(FWindow->frameGeometry(), QRect(288, 162, 808, 753), 30000);
        QCOMPARE(
            FWindow->size(),
            QSize(808 - frame().left() - frame().right(), 753 - frame().top() - frame().bottom()));
        // The panels are placed by the outer size.
        QCOMPARE(DropPanel(FWindow.get())->pos(), QPoint(215, 341));
        QCOMPARE(BusyPanel(FWindow.get())->pos(), QPoint(371, 343));
    }

    void CannotBeMadeSmallerThanItsOuterMinimum()
    {
        QTRY_COMPARE_WITH_TIMEOUT(FWindow->frameGeometry().size(), QSize(808, 753), 30000);
        FWindow->resize(300, 200);
        QTRY_COMPARE_WITH_TIMEOUT(FWindow->frameGeometry().size(), QSize(650, 600), 30000);
        QCOMPARE(DropPanel(FWindow.get())->pos(), QPoint(136, 265));
        QCOMPARE(BusyPanel(FWindow.get())->pos(), QPoint(292, 267));
    }

    void AboutWindowFromTheKeyboard()
    {
        QTRY_VERIFY_WITH_TIMEOUT(FWindow->isActiveWindow(), 30000);
        QTRY_COMPARE(FocusedControl(FWindow.get()), QStringLiteral("wbTorvel"));
        for (const char *next : {"tbOpen", "ToolButton3", "ToolButton6", "ToolButton5"}) {
            QVERIFY(PressKey("Tab"));
            QTRY_COMPARE(FocusedControl(FWindow.get()), QString::fromLatin1(next));
        }
        // Space presses the About button. The About window runs modally inside that press:
        // once openbox has made it the active window with the focus on "&Cerrar", Space
        // there closes it.
        bool opened = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!FormAbout || !FormAbout->isActiveWindow()
                || QApplication::focusWidget()
                    != FormAbout->findChild<QPushButton *>(QStringLiteral("btnCerrar")))
                return;
            poll.stop();
            opened = true;
            PressKey("space");
        });
        poll.start();
        QVERIFY(PressKey("space"));
        QTRY_VERIFY_WITH_TIMEOUT(opened, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(FormAbout, nullptr, 30000);
        // The keyboard is back where it was.
        QTRY_VERIFY_WITH_TIMEOUT(FWindow->isActiveWindow(), 30000);
        QTRY_COMPARE(FocusedControl(FWindow.get()), QStringLiteral("ToolButton5"));
    }
};

TORVEL_APP_TEST_MAIN_WM(TstFMainWm)
#include "tst_fmain_wm.moc"
