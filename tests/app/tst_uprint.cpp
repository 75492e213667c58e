// SPDX-License-Identifier: MIT
// The printout's rules apart from the web view: the page layout that joins the printer's
// margins with the page's own, and the CUPS options of the print dialog's choices.
#include "UCupsPrint.h"
#include "UPrintLayout.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTest>
#include <QVariant>

#include <algorithm>

// This registers std::optional<QMarginsF> with Qt's meta-type system, which QTest::addColumn and
// QFETCH need for columns of that type.
Q_DECLARE_METATYPE(std::optional<QMarginsF>)

class TstUPrint : public QObject
{
    Q_OBJECT
private slots:
    // PageMarginsMm takes the page's own margins as four strings in CSS order (top, right, bottom,
    // left) and returns them in millimetres. It returns nothing when any side cannot be read.
    void PageMargins_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<std::optional<QMarginsF>>("mm");
        const auto sides = [](const char *t, const char *r, const char *b, const char *l) {
            return QVariant(QStringList {QString::fromLatin1(t), QString::fromLatin1(r),
                                         QString::fromLatin1(b), QString::fromLatin1(l)});
        };
        // A null QVariant stands for a page with no @page rule, which gives no margins.
        QTest::newRow("no @page rule") << QVariant() << std::optional<QMarginsF>();
        QTest::newRow("millimetres")
            << sides("15mm", "15mm", "15mm", "15mm") << std::optional(QMarginsF(15, 15, 15, 15));
        // QMarginsF takes left, top, right, bottom. So the left 0.5in gives 12.7 mm, the top 1cm
        // gives 10, the right stays 2 and the bottom is a bare 0.
        QTest::newRow("each side its own, left top right bottom")
            << sides("1cm", "2mm", "0", "0.5in") << std::optional(QMarginsF(12.7, 10, 2, 0));
        // The top 72pt, the right 6pc and the bottom 96px are each one inch, 25.4 mm. The left
        // .5mm shows that a leading dot is read.
        QTest::newRow("points, picas, pixels") << sides("72pt", "6pc", "96px", ".5mm")
                                               << std::optional(QMarginsF(0.5, 25.4, 25.4, 25.4));
        // A single side in em makes the whole answer fail, not just that side.
        QTest::newRow("a relative length is not taken")
            << sides("15mm", "2em", "15mm", "15mm") << std::optional<QMarginsF>();
        // Only 0 may stand without a unit, as the row before shows; a bare 15 fails all four
        // sides.
        QTest::newRow("a number without a unit other than 0")
            << sides("15", "15mm", "15mm", "15mm") << std::optional<QMarginsF>();
        // Three strings instead of four give no margins at all.
        QTest::newRow("three sides")
            << QVariant(QStringList {"1mm", "1mm", "1mm"}) << std::optional<QMarginsF>();
    }
    void PageMargins()
    {
        QFETCH(QVariant, answer);
        QFETCH(std::optional<QMarginsF>, mm);
        const std::optional<QMarginsF> read = PageMarginsMm(answer);
        // Presence must match first; the sides are compared only when margins are expected.
        QCOMPARE(read.has_value(), mm.has_value());
        if (mm) {
            // The four sides are compared within 1e-9 to allow for unit conversion, and the left
            // side prints its read value when it differs.
            QVERIFY2(qAbs(read->left() - mm->left()) < 1e-9,
                     qPrintable(QString::number(read->left())));
            QVERIFY(qAbs(read->top() - mm->top()) < 1e-9);
            QVERIFY(qAbs(read->right() - mm->right()) < 1e-9);
            QVERIFY(qAbs(read->bottom() - mm->bottom()) < 1e-9);
        }
    }

    // PrintLayout keeps the printer's page size and orientation and, side by side, takes the
    // larger of the printer's margin and the page's.
    void LayoutTakesTheWiderMarginOfEachSide_data()
    {
        QTest::addColumn<QMarginsF>("printerMm");
        QTest::addColumn<std::optional<QMarginsF>>("pageMm");
        QTest::addColumn<QMarginsF>("expectedMm");
        QTest::newRow("the page's wider")
            << QMarginsF(3.53, 3.53, 3.53, 3.53) << std::optional(QMarginsF(15, 15, 15, 15))
            << QMarginsF(15, 15, 15, 15);
        QTest::newRow("the printer's wider")
            << QMarginsF(25, 25, 25, 25) << std::optional(QMarginsF(15, 15, 15, 15))
            << QMarginsF(25, 25, 25, 25);
        // Side by side: the left is max(20, 10) = 20, the top max(5, 10) = 10, the right max(5,
        // 10) = 10 and the bottom max(20, 10) = 20.
        QTest::newRow("side by side")
            << QMarginsF(20, 5, 5, 20) << std::optional(QMarginsF(10, 10, 10, 10))
            << QMarginsF(20, 10, 10, 20);
        // When the page sets no margins, the printer's margins stand unchanged.
        QTest::newRow("the page sets none")
            << QMarginsF(3.53, 3.53, 3.53, 3.53) << std::optional<QMarginsF>()
            << QMarginsF(3.53, 3.53, 3.53, 3.53);
        // 150 mm on each side leaves no room on A4, 297 x 210 mm in landscape. So the printer's
        // margins are kept on every side instead of the larger one per side.
        QTest::newRow("wider than the paper: the printer's")
            << QMarginsF(5, 5, 5, 5) << std::optional(QMarginsF(150, 150, 150, 150))
            << QMarginsF(5, 5, 5, 5);
    }
    void LayoutTakesTheWiderMarginOfEachSide()
    {
        QFETCH(QMarginsF, printerMm);
        QFETCH(std::optional<QMarginsF>, pageMm);
        QFETCH(QMarginsF, expectedMm);
        // An A4 landscape layout in millimetres plays the role of the printer's layout.
        const QPageLayout printer(QPageSize(QPageSize::A4), QPageLayout::Landscape, printerMm,
                                  QPageLayout::Millimeter);
        const QPageLayout layout = PrintLayout(printer, pageMm);
        // The page size and orientation must come through PrintLayout unchanged.
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        const QMarginsF mm = layout.margins(QPageLayout::Millimeter);
        // The margins are read back in millimetres and compared within 0.01 mm, printing the left
        // side's value when it differs.
        QVERIFY2(qAbs(mm.left() - expectedMm.left()) < 0.01,
                 qPrintable(QString::number(mm.left())));
        QVERIFY(qAbs(mm.top() - expectedMm.top()) < 0.01);
        QVERIFY(qAbs(mm.right() - expectedMm.right()) < 0.01);
        QVERIFY(qAbs(mm.bottom() - expectedMm.bottom()) < 0.01);
    }

    // CupsOptions turns the dialog's copy count, collation, duplex mode and colour mode into CUPS
    // name and value pairs.
    void CupsOptionsFollowTheDialog_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<int>("duplex");
        QTest::addColumn<bool>("color");
        QTest::addColumn<QStringList>("expected"); // name=value, in any order
        QTest::newRow("one copy, one side, colour")
            << 1 << true << int(QPrinter::DuplexNone) << true
            << QStringList {"copies=1", "collate=true", "sides=one-sided",
                            "print-color-mode=color"};
        // A printer of Qt's PDF engine prints on one side only: the sides of a CUPS
        // printer's duplex setting need a print server.
        QTest::newRow("three copies, not collated, grey")
            << 3 << false << int(QPrinter::DuplexLongSide) << false
            << QStringList {"copies=3", "collate=false", "sides=one-sided",
                            "print-color-mode=monochrome"};
    }
    void CupsOptionsFollowTheDialog()
    {
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(int, duplex);
        QFETCH(bool, color);
        QFETCH(QStringList, expected);
        QPrinter printer;
        printer.setCopyCount(copies);
        printer.setCollateCopies(collate);
        // The duplex mode travels through an int column and is cast back to QPrinter::DuplexMode
        // here.
        printer.setDuplex(QPrinter::DuplexMode(duplex));
        // A false colour flag sets grey scale, which the rows expect as
        // print-color-mode=monochrome.
        printer.setColorMode(color ? QPrinter::Color : QPrinter::GrayScale);
        // Each pair is joined as name=value, and both lists are sorted, so only the set of options
        // is compared.
        QStringList options;
        for (const TCupsOption &option : CupsOptions(printer))
            options << QString::fromStdString(option.first + "=" + option.second);
        options.sort();
        expected.sort();
        QCOMPARE(options, expected);
    }

    // PrintPdfWithCups returns false for a queue that does not exist and fills the reason string.
    void CupsRefusesAMissingQueue()
    {
        // No such queue (and, on a machine without a print server, no server): CUPS says why.
        std::string why;
        // The PDF path does not exist either. Only the failure and a non-empty reason are checked,
        // not the reason's wording.
        QVERIFY(!PrintPdfWithCups("torvelcalc-no-such-queue", "/nonexistent.pdf", "t", {}, &why));
        QVERIFY(!why.empty());
    }
};

// QTEST_MAIN creates an application object before the tests run, unlike the appless test files.
QTEST_MAIN(TstUPrint)
#include "tst_uprint.moc"
