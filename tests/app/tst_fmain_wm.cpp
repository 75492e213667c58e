// SPDX-License-Identifier: MIT
// The main window under a window manager (openbox on the test's own X server): the sizes
// are outer sizes, frame and caption bar included, once the window manager has told the
// frame.
#include "AppTestSupport.h"

#include <QFrame>
#include <QMargins>
#include <QWindow>

#include <memory>

using namespace AppTest;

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
};

TORVEL_APP_TEST_MAIN_WM(TstFMainWm)
#include "tst_fmain_wm.moc"
