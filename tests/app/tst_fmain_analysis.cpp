// SPDX-License-Identifier: MIT
// The analysis run of the main window: its start, its completion in every outcome, the
// local copy of the answer, the command line, and several analyses at once.
#include "AppTestSupport.h"
#include "UTScriptedHttpServer.h"
#include "UTWebThread.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <string>
#include <vector>

using namespace AppTest;

class TstFMainAnalysis : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TFormMain> FWindow;

    void CheckRunningLook()
    {
        QCOMPARE(Panel0(FWindow.get())->text(), QStringLiteral("Analizando..."));
        QVERIFY(!DropPanel(FWindow.get())->isVisible());
        QVERIFY(BusyPanel(FWindow.get())->isVisible());
        QCOMPARE(BusyPanel(FWindow.get())->findChild<QLabel *>()->movie()->state(),
                 QMovie::Running);
    }

private slots:
    void init()
    {
        SetProgramArguments({});
        ParkPointer();
        QFile::remove(TempDir() + QStringLiteral("trv.html"));
    }
    void cleanup()
    {
        WaitForAnalysesToEnd();
        while (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(0);
        FWindow.reset();
    }

    // The whole road against the local service: upload, answer, result page in the view.
    void AnalysisAgainstTheLocalService()
    {
        TLocalService service;
        QString error;
        QVERIFY2(service.Start(&error), qPrintable(error));
        SetProgramArguments({SampleTrack()});
        FWindow = ShowMainWindow();
        QCOMPARE(TFormMainProbe::FicheroTrack(*FWindow),
                 QFile::encodeName(SampleTrack()).toStdString());

        QSignalSpy loads(WebView(FWindow.get()), &QWebEngineView::loadFinished);
        QVERIFY(WaitUntil([&] { return !BusyPanel(FWindow.get())->isVisible(); }));
        QVERIFY(!MessageBoxOpen());
        QCOMPARE(Panel0(FWindow.get())->text(), QStringLiteral("vuelta.gpx"));
        QVERIFY(!DropPanel(FWindow.get())->isVisible());
        const QUrl shown = WebView(FWindow.get())->url();
        QVERIFY2(shown.toString().startsWith(service.BaseUrl() + "analizado_ifr.asp?"),
                 qPrintable(shown.toString()));
        QVERIFY(WaitUntil([&] {
            for (const QList<QVariant> &load : loads)
                if (load.at(0).toBool() && WebView(FWindow.get())->url() == shown)
                    return true;
            return false;
        }));
        QVERIFY(!WebView(FWindow.get())->title().isEmpty());
        QVERIFY(!PageText(WebView(FWindow.get())).trimmed().isEmpty());
        QVERIFY(QString::fromStdString(TFormMainProbe::UrlPDF(*FWindow))
                    .startsWith(service.BaseUrl() + "analizado_pdf.asp?"));

        const QString copyPath = QFile::decodeName(TFormMainProbe::FicheroRes(*FWindow).c_str());
        QVERIFY(
            QFileInfo(copyPath).fileName().contains(QRegularExpression("^~res\\d{1,3}\\.html$")));
        QCOMPARE(QFileInfo(copyPath).absolutePath() + "/", TempDir());
        const QByteArray copy = ReadAll(copyPath);
        QVERIFY(copy.endsWith("\r\n"));
        QVERIFY(copy.contains("analizado_ifr.asp?"));
        QVERIFY(copy.contains("href=\"../analizado_pdf.asp?"));
    }

    // Scripted answers: which addresses came back decides the outcome and the look.
    void Completion_data()
    {
        QTest::addColumn<std::string>("page");
        QTest::addColumn<QString>("resultPath");
        QTest::addColumn<QString>("pdfPath");
        QTest::newRow("PDF address only")
            << std::string("<p><a href=\"../analizado_pdf.asp?id=3\">PDF</a></p>") << QString()
            << QStringLiteral("analizado_pdf.asp?id=3");
        QTest::newRow("result address only")
            << std::string("<a href=\"../analizado_ifr.asp?id=5\">Ver</a>")
            << QStringLiteral("analizado_ifr.asp?id=5") << QString();
        QTest::newRow("both addresses")
            << std::string("<a href=\"../analizado_ifr.asp?id=8&v=2\">Ver</a>\r\n"
                           "<a href=\"../analizado_pdf.asp?id=8\">PDF</a>")
            << QStringLiteral("analizado_ifr.asp?id=8&v=2")
            << QStringLiteral("analizado_pdf.asp?id=8");
        QTest::newRow("address in Windows-1252")
            << std::string("<a href=\"../analizado_ifr.asp?ruta=Pe\xf1"
                           "a\">Ver</a>")
            << QString::fromUtf8("analizado_ifr.asp?ruta=Peña") << QString();
    }
    void Completion()
    {
        QFETCH(std::string, page);
        QFETCH(QString, resultPath);
        QFETCH(QString, pdfPath);
        TScriptedHttpServer server;
        const std::string answer = HtmlAnswer(page);
        server.script(
            {{answer},
             {std::string("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head><title>"
                          "Resultado</title></head><body><p>Resultado del track</p>"
                          "</body></html>")}});
        server.start();
        UseService(server.baseUrl());
        const QString base = QString::fromStdString(server.baseUrl());

        FWindow = ShowMainWindow();
        QSignalSpy loads(WebView(FWindow.get()), &QWebEngineView::loadFinished);
        TFormMainProbe::AnalizarTrack(*FWindow, QFile::encodeName(SampleTrack()).toStdString());
        CheckRunningLook();
        QVERIFY(WaitUntil([&] { return !BusyPanel(FWindow.get())->isVisible(); }));
        // The busy picture turns only while its panel shows.
        QCOMPARE(BusyPanel(FWindow.get())->findChild<QLabel *>()->movie()->state(),
                 QMovie::NotRunning);

        QVERIFY(!MessageBoxOpen());
        QCOMPARE(Panel0(FWindow.get())->text(), QStringLiteral("vuelta.gpx"));
        QVERIFY(!DropPanel(FWindow.get())->isVisible());
        QCOMPARE(QString::fromStdString(TFormMainProbe::UrlPDF(*FWindow)),
                 pdfPath.isEmpty() ? QString() : base + pdfPath);
        // The copy holds the answer's body exactly, and one CR LF.
        const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
        QCOMPARE(ReadAll(QFile::decodeName(TFormMainProbe::FicheroRes(*FWindow).c_str())),
                 QByteArray::fromStdString(body + "\r\n"));
        if (resultPath.isEmpty()) {
            // The view keeps the empty page of the run's start.
            QCOMPARE(WebView(FWindow.get())->url(), QUrl(QStringLiteral("about:blank")));
        } else {
            QCOMPARE(WebView(FWindow.get())->url(), QUrl(base + resultPath));
            QVERIFY(WaitUntil([&] {
                return !loads.isEmpty() && loads.last().at(0).toBool()
                    && WebView(FWindow.get())->url() == QUrl(base + resultPath);
            }));
            QCOMPARE(WebView(FWindow.get())->title(), QStringLiteral("Resultado"));
            QCOMPARE(PageText(WebView(FWindow.get())).trimmed(),
                     QStringLiteral("Resultado del track"));
        }
    }

    // Every failure looks the same: the warning, and the drop panel back after it.
    void Failure_data()
    {
        QTest::addColumn<std::string>("answer"); // empty: no service at all
        QTest::addColumn<bool>("trackExists");
        QTest::newRow("track missing")
            << HtmlAnswer("<a href=\"../analizado_pdf.asp?id=1\">") << false;
        QTest::newRow("no service") << std::string() << true;
        QTest::newRow("service error")
            << TScriptedHttpServer::answer(500, "Internal Server Error", {}, "boom") << true;
        QTest::newRow("page without addresses")
            << HtmlAnswer("<p>Fichero de track incorrecto</p>") << true;
    }
    void Failure()
    {
        QFETCH(std::string, answer);
        QFETCH(bool, trackExists);
        TScriptedHttpServer server;
        if (!answer.empty())
            server.script({{answer}});
        server.start();
        UseService(server.baseUrl());
        if (answer.empty())
            server.stop(); // nothing listens there any more

        FWindow = ShowMainWindow();
        const std::string track = trackExists ? QFile::encodeName(SampleTrack()).toStdString()
                                              : std::string("/nonexistent/ruta.gpx");
        TFormMainProbe::AnalizarTrack(*FWindow, track);
        CheckRunningLook();

        QString copyPath;
        TMessageBoxWatch watch([&](QMessageBox *box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Warning"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->text(), kFailureWarning);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
            // While the box is open the window is as the run left it, busy panel aside.
            QCOMPARE(Panel0(FWindow.get())->text(), QStringLiteral("Analizando..."));
            QVERIFY(!DropPanel(FWindow.get())->isVisible());
            QVERIFY(!BusyPanel(FWindow.get())->isVisible());
            QCOMPARE(WebView(FWindow.get())->url(), QUrl(QStringLiteral("about:blank")));
            // A copy of whatever came back was made all the same.
            copyPath = QFile::decodeName(TFormMainProbe::FicheroRes(*FWindow).c_str());
            QVERIFY(QFileInfo::exists(copyPath));
            PressButton(box, QStringLiteral("OK"));
        });
        QVERIFY(watch.Wait());
        QCOMPARE(Panel0(FWindow.get())->text(), QString());
        QVERIFY(DropPanel(FWindow.get())->isVisible());
        QCOMPARE(TFormMainProbe::UrlPDF(*FWindow), std::string());
        if (!trackExists)
            QCOMPARE(ReadAll(copyPath), QByteArray("\r\n"));
    }

    // The command line: only a first argument that names an existing file starts a run.
    void CommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("starts");
        QTest::newRow("existing file") << QStringList {SampleTrack()} << true;
        QTest::newRow("existing file, more arguments")
            << QStringList {SampleTrack(), QStringLiteral("/nonexistent")} << true;
        QTest::newRow("missing file")
            << QStringList {QStringLiteral("/nonexistent/x.gpx")} << false;
        QTest::newRow("folder") << QStringList {QStringLiteral(TORVEL_APP_TEST_DATA)} << false;
        QTest::newRow("only the first counts")
            << QStringList {QStringLiteral("/nonexistent/x.gpx"), SampleTrack()} << false;
        QTest::newRow("none") << QStringList {} << false;
    }
    void CommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, starts);
        TScriptedHttpServer server;
        server.script({{HtmlAnswer("<a href=\"../analizado_pdf.asp?id=1\">PDF</a>")}});
        server.start();
        UseService(server.baseUrl());
        SetProgramArguments(arguments);
        FWindow = ShowMainWindow();
        if (starts) {
            // The run began in the first showing (it may be over already).
            QCOMPARE(TFormMainProbe::FicheroTrack(*FWindow),
                     QFile::encodeName(arguments.first()).toStdString());
            QVERIFY(WaitUntil([&] { return !BusyPanel(FWindow.get())->isVisible(); }));
            QCOMPARE(Panel0(FWindow.get())->text(), QStringLiteral("vuelta.gpx"));
            // Its thread ends a moment after the completion has run.
            QVERIFY(WaitForAnalysesToEnd());
        } else {
            QCOMPARE(TWebThread::RunningCount(), 0);
            QCOMPARE(Panel0(FWindow.get())->text(), QString());
            QVERIFY(DropPanel(FWindow.get())->isVisible());
            QVERIFY(!BusyPanel(FWindow.get())->isVisible());
            QVERIFY(WebView(FWindow.get())->url().isEmpty());
            QVERIFY(!MessageBoxOpen());
            QCOMPARE(server.connectionCount(), 0);
        }
        // The first showing only: showing the window again starts nothing.
        FWindow->hide();
        FWindow->show();
        QCOMPARE(TWebThread::RunningCount(), 0);
    }

    // A second run started while the first runs: the first completion hides the busy
    // picture, and a completion that comes while a warning is open runs at once.
    void TwoAnalysesAtOnce()
    {
        TScriptedHttpServer server;
        // The second run's answer waits until the first run's warning is up.
        TScriptedAnswer held {HtmlAnswer("<a href=\"../analizado_pdf.asp?id=2\">PDF</a>")};
        held.Held = true;
        server.script({held});
        server.start();
        UseService(server.baseUrl());

        FWindow = ShowMainWindow();
        TFormMainProbe::AnalizarTrack(*FWindow, "/nonexistent/primera.gpx");
        TFormMainProbe::AnalizarTrack(*FWindow, QFile::encodeName(SampleTrack()).toStdString());
        CheckRunningLook();

        // The first (no file, no request) fails: its warning opens over a window whose
        // busy picture is hidden although the second still runs.
        std::string firstCopy;
        TMessageBoxWatch watch([&](QMessageBox *first) {
            QCOMPARE(first->text(), kFailureWarning);
            QVERIFY(!BusyPanel(FWindow.get())->isVisible());
            QVERIFY(TWebThread::RunningCount() > 0);
            firstCopy = TFormMainProbe::FicheroRes(*FWindow);

            // The second completes inside the first's box and shows the track's name.
            server.releaseHeld();
            QVERIFY(WaitUntil([&] { return Panel0(FWindow.get())->text() == "vuelta.gpx"; }));
            QCOMPARE(QApplication::activeModalWidget(), first);
            QCOMPARE(QString::fromStdString(TFormMainProbe::UrlPDF(*FWindow)),
                     QString::fromStdString(server.baseUrl()) + "analizado_pdf.asp?id=2");
            // Closing the first box finishes the first completion's own steps.
            PressButton(first, QStringLiteral("OK"));
        });
        QVERIFY(watch.Wait());
        QVERIFY(!firstCopy.empty());
        QCOMPARE(Panel0(FWindow.get())->text(), QString());
        QVERIFY(DropPanel(FWindow.get())->isVisible());
        // The last completion decides the copy that is remembered.
        const std::string secondCopy = TFormMainProbe::FicheroRes(*FWindow);
        QVERIFY(ReadAll(QFile::decodeName(secondCopy.c_str())).contains("analizado_pdf.asp?id=2"));
        if (secondCopy != firstCopy)
            QCOMPARE(ReadAll(QFile::decodeName(firstCopy.c_str())), QByteArray("\r\n"));
    }

    // A program folder where nothing can be written: the copy is passed over and the run
    // still ends with its result or its warning. Root writes through permissions, so the
    // temporary folder is made impossible instead: a plain file stands where it should be.
    void UnwritableTemporaryFolder_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("success") << true;
        QTest::newRow("failure") << false;
    }
    void UnwritableTemporaryFolder()
    {
        QFETCH(bool, succeeds);
        TScriptedHttpServer server;
        server.script({{HtmlAnswer("<a href=\"../analizado_pdf.asp?id=4\">PDF</a>")}});
        server.start();
        UseService(server.baseUrl());

        QString folder = TempDir();
        folder.chop(1);
        const QString saved = folder + QStringLiteral(".saved");
        QDir().rename(folder, saved);
        struct TRestore
        {
            QString folder, saved;
            ~TRestore()
            {
                QFile::remove(folder);
                QDir().rename(saved, folder);
            }
        } restore {folder, saved};
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFileInfo(folder).isFile());

        FWindow = ShowMainWindow();
        TFormMainProbe::AnalizarTrack(*FWindow,
                                      succeeds ? QFile::encodeName(SampleTrack()).toStdString()
                                               : std::string("/nonexistent/x.gpx"));
        if (succeeds) {
            QVERIFY(WaitUntil([&] { return !BusyPanel(FWindow.get())->isVisible(); }));
            QVERIFY(!MessageBoxOpen());
            QCOMPARE(Panel0(FWindow.get())->text(), QStringLiteral("vuelta.gpx"));
            QCOMPARE(QString::fromStdString(TFormMainProbe::UrlPDF(*FWindow)),
                     QString::fromStdString(server.baseUrl()) + "analizado_pdf.asp?id=4");
        } else {
            TMessageBoxWatch watch([&](QMessageBox *box) {
                QCOMPARE(box->text(), kFailureWarning);
                QVERIFY(!BusyPanel(FWindow.get())->isVisible());
                PressButton(box, QStringLiteral("OK"));
            });
            QVERIFY(watch.Wait());
            QVERIFY(DropPanel(FWindow.get())->isVisible());
        }
        QVERIFY(
            !QFileInfo::exists(QFile::decodeName(TFormMainProbe::FicheroRes(*FWindow).c_str())));
    }
};

TORVEL_APP_TEST_MAIN(TstFMainAnalysis)
#include "tst_fmain_analysis.moc"
