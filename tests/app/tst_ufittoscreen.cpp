// SPDX-License-Identifier: MIT
// The main window's start place on the screen's available area: kept where it fits, moved
// and shrunk where it does not, and the minimum size cut to a screen smaller than it.
#include "UFitToScreen.h"

#include <QTest>

// Every row fits the same window, 808 x 753 at (288, 162). It covers x 288 to 1095 and y 162 to
// 914, and each expected rect follows from those edges.
class TstUFitToScreen : public QObject
{
    Q_OBJECT
private slots:
    void FitToArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("fitted");
        const QRect wanted(288, 162, 808, 753);
        QTest::newRow("fits: kept") << QRect(0, 0, 1600, 1200) << wanted;
        QTest::newRow("exactly at the area's edges: kept") << QRect(288, 162, 808, 753) << wanted;
        // 1366 x 768 less a panel of 40 at the bottom: the bottom 147 were off the area.
        QTest::newRow("too low: moved up and shrunk to the height")
            << QRect(0, 0, 1366, 728) << QRect(288, 0, 808, 728);
        // The width fits, and so does the height of 753 within 768, so x stays and only y moves up
        // to 768 - 753 = 15.
        QTest::newRow("1366 x 768 without panels: moved up only")
            << QRect(0, 0, 1366, 768) << QRect(288, 15, 808, 753);
        // 1366 x 768 at 150 %: 910 x 512 device-independent pixels.
        QTest::newRow("150 %: moved left, moved up and shrunk")
            << QRect(0, 0, 910, 512) << QRect(102, 0, 808, 512);
        // The window reaches x 1095, one past the area's last column 1094, so x drops by one to
        // 1095 - 808 = 287.
        QTest::newRow("one pixel too narrow: moved left by one")
            << QRect(0, 0, 1095, 1200) << QRect(287, 162, 808, 753);
        // The width 700 is less than 808, so the width is cut to the area's and x goes to its left
        // edge, 0. The bottom at 914 fits within 1200, so y and the height stay.
        QTest::newRow("narrower than the window: shrunk to the width")
            << QRect(0, 0, 700, 1200) << QRect(0, 162, 700, 753);
        // The window starts above and left of the area, so it is moved to the area's corner (300,
        // 200). Its size still fits, since 300 + 808 <= 1600 and 200 + 753 <= 1200.
        QTest::newRow("a panel at the top and left: moved right and down into the area")
            << QRect(300, 200, 1300, 1000) << QRect(300, 200, 808, 753);
        // The area's own coordinates count: x becomes its left edge 1600, and y moves up to 15 as
        // on a lone screen 768 high.
        QTest::newRow("area on a second screen to the right")
            << QRect(1600, 0, 1366, 768) << QRect(1600, 15, 808, 753);
        // A default QRect is empty, and an empty area leaves the window as wanted.
        QTest::newRow("no screen known: kept") << QRect() << wanted;
    }
    void FitToArea()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, fitted);
        // This is the same wanted rect as in the rows, and every expected result is derived from
        // it.
        const QRect result = ::FitToArea(QRect(288, 162, 808, 753), area);
        QCOMPARE(result, fitted);
        // An empty area contains no rect, so containment is checked only when a screen is known.
        if (!area.isEmpty())
            QVERIFY(area.contains(result));
    }

    // MinimumWithin cuts each side of the minimum 650 x 600 down to the area's side where the area
    // is smaller, and leaves it otherwise.
    void MinimumWithin_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("larger screen: the minimum") << QRect(0, 0, 1366, 728) << QSize(650, 600);
        QTest::newRow("as large as the minimum") << QRect(0, 0, 650, 600) << QSize(650, 600);
        QTest::newRow("one pixel lower than the minimum")
            << QRect(0, 0, 650, 599) << QSize(650, 599);
        // 485 is below 600, so only the height is cut; 910 is at least 650, so the width stays.
        QTest::newRow("150 % of 1366 x 768 less a panel: the height cut")
            << QRect(0, 0, 910, 485) << QSize(650, 485);
        // Only the area's size counts, not its (10, 10) offset, and here both sides are cut.
        QTest::newRow("narrower and lower") << QRect(10, 10, 640, 480) << QSize(640, 480);
        // As in FitToArea, an empty area leaves the minimum unchanged.
        QTest::newRow("no screen known: the minimum") << QRect() << QSize(650, 600);
    }
    void MinimumWithin()
    {
        QFETCH(QRect, area);
        QFETCH(QSize, minimum);
        QCOMPARE(::MinimumWithin(QSize(650, 600), area), minimum);
    }
};

// QTEST_APPLESS_MAIN runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TstUFitToScreen)
#include "tst_ufittoscreen.moc"
