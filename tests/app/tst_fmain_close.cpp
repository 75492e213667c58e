// SPDX-License-Identifier: MIT
// Closing the main window (the confirmation, the two deletions, every way of asking) and
// the general error report of the application object.
#include "AppTestSupport.h"
#include "UTApplication.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <stdexcept>
#include <string>

using namespace AppTest;

namespace {

// Creates or empties the file before writing. A failed open makes QVERIFY return from this helper
// only, so the calling test records the failure and goes on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A widget whose event handler fails the way a faulty handler of the program would.
class TThrowingWidget : public QWidget
{
public:
    // Std throws a std::runtime_error that carries FText; Other throws an int, which is no
    // std::exception at all.
    enum class TKind { Std, Other };
    std::string FText;
    TKind FKind = TKind::Std;
    // Counts the User events received, including those that threw.
    int FEvents = 0;

protected:
    // Only QEvent::User throws; every other event goes through QWidget::event, so the widget is
    // still created, shown and destroyed normally. GeneralErrorReport expects the exception to end
    // as a Critical box and sendEvent to return false.
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QWidget::event(e);
        ++FEvents;
        if (FKind == TKind::Std)
            throw std::runtime_error(FText);
        throw 42;
    }
};

} // namespace

class TstFMainClose : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TFormMain> FWindow;

private slots:
    // Empty arguments, so showing the window starts no analysis run.
    void init()
    {
        SetProgramArguments({});
        ParkPointer();
        FWindow = ShowMainWindow();
    }
    // Answers with done(0) any message boxes a failed step left open, one after another in case
    // they are stacked, before the window is destroyed, so the next test does not begin under a
    // modal box.
    void cleanup()
    {
        while (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(0);
        FWindow.reset();
    }

    void CloseConfirmation_data()
    {
        QTest::addColumn<QString>("how"); // how the close is asked for
        QTest::addColumn<QString>("answer"); // how the box is answered
        QTest::addColumn<bool>("closes");
        // Each way is paired with Yes and with No, giving eight rows; with the three rows below
        // there are eleven.
        const QStringList ways
            = {"close box", "Esc key", "Esc key in the web view", "close button"};
        for (const QString &way : ways) {
            QTest::addRow("%s, Yes", qPrintable(way)) << way << "Yes" << true;
            QTest::addRow("%s, No", qPrintable(way)) << way << "No" << false;
        }
        QTest::newRow("Enter is Yes") << "close box"
                                      << "Enter" << true;
        QTest::newRow("Esc is No") << "Esc key"
                                   << "Esc" << false;
        QTest::newRow("the box's close box is not Yes") << "close box"
                                                        << "box closed" << false;
    }
    void CloseConfirmation()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, closes);

        // Two failed runs leave two copies; only the latest is the window's to delete.
        const auto failedRun = [this](const std::string &path) {
            // The watch presses OK on the failure warning. Wait reports whether that warning came
            // up and was answered.
            TMessageBoxWatch warning(
                [](QMessageBox *box) { PressButton(box, QStringLiteral("OK")); });
            TFormMainProbe::AnalizarTrack(*FWindow, path);
            return warning.Wait();
        };
        // The copy names allow the same path twice, so older and latest may be equal; the check at
        // the end depends on that.
        QVERIFY(failedRun("/nonexistent/uno.gpx"));
        const QString older = QFile::decodeName(TFormMainProbe::FicheroRes(*FWindow).c_str());
        QVERIFY(failedRun("/nonexistent/dos.gpx"));
        const QString latest = QFile::decodeName(TFormMainProbe::FicheroRes(*FWindow).c_str());
        // trv.html in the temporary folder is the other file that a confirmed close deletes.
        const QString trv = TempDir() + QStringLiteral("trv.html");
        WriteFile(trv, "copia\r\n");
        QVERIFY(QFileInfo::exists(older) && QFileInfo::exists(latest));

        // Yes is the default button and No the escape button. That is why Enter means Yes, and
        // both Esc and the box's own close mean No.
        TMessageBoxWatch question([&](QMessageBox *box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->text(), QString::fromUtf8("¿Realmente desea cerrar la aplicación?"));
            QCOMPARE(box->buttons().size(), 2);
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Yes"));
            QCOMPARE(box->escapeButton()->text(), QStringLiteral("&No"));
            QVERIFY(FWindow->isVisible());
            if (answer == QLatin1String("Yes") || answer == QLatin1String("No"))
                PressButton(box, QLatin1Char('&') + answer);
            else if (answer == QLatin1String("Enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (answer == QLatin1String("Esc"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        // The warnings had the keyboard; a person clicks the window before pressing Esc.
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        if (how == QLatin1String("close box"))
            FWindow->close();
        else if (how == QLatin1String("Esc key"))
            QTest::keyClick(FWindow.get(), Qt::Key_Escape);
        else if (how == QLatin1String("Esc key in the web view")) {
            // The focus may land on a child of the view rather than the view itself, so both are
            // accepted before Esc is sent.
            auto *view = FWindow->findChild<QWidget *>(QStringLiteral("wbTorvel"));
            view->setFocus();
            QTRY_VERIFY(view->isAncestorOf(QApplication::focusWidget()) || view->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else
            QTest::mouseClick(FWindow->findChild<QToolButton *>("ToolButton8"), Qt::LeftButton);
        QVERIFY(question.Wait());

        // A Yes hides the window and deletes trv.html and the latest copy. A No leaves all three
        // in place.
        QCOMPARE(!FWindow->isVisible(), closes);
        QCOMPARE(!QFileInfo::exists(trv), closes);
        QCOMPARE(!QFileInfo::exists(latest), closes);
        if (older != latest)
            QVERIFY(QFileInfo::exists(older));
        // Both copies are removed in every row, so each row starts with an empty temporary folder.
        QFile::remove(older);
        QFile::remove(latest);
    }

    // The window from init has made no run, so only trv.html could exist, and it is removed first.
    void ClosingWithNothingToDelete()
    {
        QFile::remove(TempDir() + QStringLiteral("trv.html"));
        TMessageBoxWatch question(
            [](QMessageBox *box) { PressButton(box, QStringLiteral("&Yes")); });
        FWindow->close();
        QVERIFY(question.Wait());
        QVERIFY(!FWindow->isVisible());
        // No message about the files that were not there.
        QTest::qWait(50);
        QVERIFY(!MessageBoxOpen());
    }

    // kind 0 throws a std::exception with the given text, and kind 1 throws an int. The shown text
    // gets a full stop unless it is empty or already ends in '.' or ')'. For example, "Access
    // violation at address 0" becomes "Access violation at address 0.".
    void GeneralErrorReport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full stop added") << 0 << QStringLiteral("Access violation at address 0")
                                         << QStringLiteral("Access violation at address 0.");
        QTest::newRow("full stop kept") << 0 << QStringLiteral("List index out of bounds (3).")
                                        << QStringLiteral("List index out of bounds (3).");
        QTest::newRow("closing bracket needs none") << 0 << QStringLiteral("Invalid argument (x)")
                                                    << QStringLiteral("Invalid argument (x)");
        QTest::newRow("UTF-8 text")
            << 0 << QString::fromUtf8("Canción inválida") << QString::fromUtf8("Canción inválida.");
        QTest::newRow("empty text") << 0 << QString() << QString();
        QTest::newRow("not a std::exception")
            << 1 << QString() << QStringLiteral("Unknown exception.");
    }
    void GeneralErrorReport()
    {
        QFETCH(int, kind);
        QFETCH(QString, what);
        QFETCH(QString, shown);
        TThrowingWidget faulty;
        faulty.FKind = kind == 0 ? TThrowingWidget::TKind::Std : TThrowingWidget::TKind::Other;
        faulty.FText = what.toStdString();

        TMessageBoxWatch report([&](QMessageBox *box) {
            QCOMPARE(box->windowTitle(), QString::fromUtf8("Cálculo Torvel"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->text(), shown);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
            PressButton(box, QStringLiteral("OK"));
        });
        // The same event object is sent twice in this test.
        QEvent event(QEvent::User);
        // The report box is expected to be shown and answered within this send, so Handled is
        // checked right after it.
        QCOMPARE(QApplication::sendEvent(&faulty, &event), false);
        QVERIFY(report.Handled());
        QVERIFY(!MessageBoxOpen());

        // The program goes on: the next event is delivered and reported again.
        TMessageBoxWatch again([](QMessageBox *box) { PressButton(box, QStringLiteral("OK")); });
        // Sending again shows that the first exception did not stop event delivery. FEvents
        // reaching 2 confirms that both events arrived.
        QApplication::sendEvent(&faulty, &event);
        QCOMPARE(faulty.FEvents, 2);
        QVERIFY(again.Handled());
        QVERIFY(FWindow->isVisible());
    }
};

TORVEL_APP_TEST_MAIN(TstFMainClose)
#include "tst_fmain_close.moc"
