// SPDX-License-Identifier: MIT
// The main window on a laptop's screen: 1366 x 768 with a task bar of 40 along the bottom,
// under a window manager (openbox, real frames), at 100 % and, run again with
// QT_SCALE_FACTOR=1.5, at 150 %. The start geometry, too large for the screen's available
// area, is moved and shrunk into it, so the status line shows; the minimum size is no
// larger than that area.
#include "AppTestSupport.h"

#include <QFrame>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>

#include <memory>

using namespace AppTest;

namespace {

const int kTaskBar = 40;

// What the window should be at the screen's scaling, in device-independent pixels.
struct TExpected
{
    QRect Available; // the screen less the task bar
    QRect Start; // outer geometry at start
    QSize Minimum; // outer size
};

TExpected ExpectedAtThisScale()
{
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (qFuzzyCompare(scale, 1.5)) {
        // 1366 x 728 at 150 % is 911 x 485: the window is moved left until its right edge
        // meets the screen's, and shrunk to the height; the minimum's height too.
        return {QRect(0, 0, 911, 485), QRect(103, 0, 808, 485), QSize(650, 485)};
    }
    // The window keeps its width and place across, and is moved up and shrunk to the
    // height above the task bar.
    return {QRect(0, 0, 1366, 728), QRect(288, 0, 808, 728), QSize(650, 600)};
}

// Equal, or at a fractional scaling within the pixel by which each edge is rounded on its
// way to the window system's whole pixels and back.
bool Near(const QRect &actual, const QRect &expected)
{
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    const int slack = qFuzzyCompare(scale, qreal(qRound(scale))) ? 0 : 1;
    return qAbs(actual.left() - expected.left()) <= slack
        && qAbs(actual.top() - expected.top()) <= slack
        && qAbs(actual.right() - expected.right()) <= slack
        && qAbs(actual.bottom() - expected.bottom()) <= slack;
}

QString Describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TstFMainFit : public QObject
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
        QTRY_VERIFY_WITH_TIMEOUT(frame().top() > 0, 30000);
    }
    void cleanup() { FWindow.reset(); }

    void AvailableAreaLeavesOutTheTaskBar()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(),
                 ExpectedAtThisScale().Available);
    }

    void StartsInsideTheAvailableArea()
    {
        const TExpected expected = ExpectedAtThisScale();
        QTRY_VERIFY2_WITH_TIMEOUT(Near(FWindow->frameGeometry(), expected.Start),
                                  qPrintable(Describe(FWindow->frameGeometry())), 30000);
        QVERIFY(expected.Available.contains(FWindow->frameGeometry()));
        // The status line, all of it, on the screen above the task bar.
        auto *status = FWindow->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        QVERIFY(status && status->isVisible());
        const QRect onScreen(status->mapToGlobal(QPoint(0, 0)), status->size());
        QVERIFY2(expected.Available.contains(onScreen), qPrintable(Describe(onScreen)));
        // The panels are placed by the outer size the window was given.
        const QSize outer = FWindow->frameGeometry().size();
        QCOMPARE(DropPanel(FWindow.get())->pos(),
                 QPoint(outer.width() / 2 - 378 / 2, outer.height() / 2 - 70 / 2));
        QCOMPARE(BusyPanel(FWindow.get())->pos(),
                 QPoint(outer.width() / 2 - 67 / 2, outer.height() / 2 - 67 / 2));
    }

    void MinimumFitsTheAvailableArea()
    {
        const TExpected expected = ExpectedAtThisScale();
        QTRY_VERIFY_WITH_TIMEOUT(Near(FWindow->frameGeometry(), expected.Start), 30000);
        FWindow->resize(300, 200);
        QTRY_VERIFY2_WITH_TIMEOUT(Near(QRect(QPoint(), FWindow->frameGeometry().size()),
                                       QRect(QPoint(), expected.Minimum)),
                                  qPrintable(Describe(FWindow->frameGeometry())), 30000);
    }
};

TORVEL_APP_TEST_MAIN_WM_SCREEN(TstFMainFit, 1366, 768, kTaskBar)
#include "tst_fmain_fit.moc"
