// SPDX-License-Identifier: MIT
// Printing the shown page and saving the PDF report, under Xvfb against the local service
// and a scripted one.
#include "AppTestSupport.h"
#include "FMain.h"
#include "UProposedPdfName.h"
#include "UTScriptedHttpServer.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMarginsF>
#include <QMessageBox>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRectF>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using AppTest::DialogButton;
using AppTest::Entries;
using AppTest::kFailureWarning;
using AppTest::NameEdit;
using AppTest::TModalScript;

namespace {

QByteArray Get(const QUrl &url)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

QFileDialog *SaveDialog(QWidget *w)
{
    auto *d = qobject_cast<QFileDialog *>(w);
    if (d == nullptr || d->objectName() != QStringLiteral("SDPDF"))
        QTest::qFail("the open modal window is not the save dialog", __FILE__, __LINE__);
    return d;
}

// A save dialog step: types name into the name field and presses Save.
TModalScript::TStep SaveAs(const QString &name)
{
    return [name](QWidget *w) {
        QFileDialog *d = SaveDialog(w);
        QVERIFY(d);
        NameEdit(d)->setText(name); // typed key by key, the completer could take the keys
        DialogButton(d, QDialogButtonBox::Save)->click();
    };
}

// A printed PDF as poppler's pdftotext -bbox reads it.
struct TPrintedWord
{
    int Page = 0; // from 1
    QRectF Box; // in points, from the page's top left
    QString Text;
};
struct TPrintout
{
    int Pages = 0;
    QSizeF PageSize; // of the first page, in points
    QList<TPrintedWord> Words;
    QString Text; // the words, joined by blanks
};

TPrintout ReadPrintout(const QString &pdf)
{
    TPrintout printout;
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        qWarning("pdftotext -bbox failed on %s", qPrintable(pdf));
        return printout;
    }
    const QString html = QString::fromUtf8(tool.readAllStandardOutput());
    static const QRegularExpression page(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.]+)\" "
                       "yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QStringList text;
    for (const QRegularExpressionMatch &m : page.globalMatch(html)) {
        if (!m.captured(1).isEmpty()) {
            if (++printout.Pages == 1)
                printout.PageSize = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        TPrintedWord word;
        word.Page = printout.Pages;
        word.Box = QRectF(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                          QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()));
        word.Text = m.captured(7);
        text << word.Text;
        printout.Words << word;
    }
    printout.Text = text.join(QLatin1Char(' '));
    return printout;
}

} // namespace

class TstOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ProposedName_data();
    void ProposedName();

    void SaveWithoutReportOpensNothing_data();
    void SaveWithoutReportOpensNothing();
    void SaveWritesTheServedReport();
    void SaveOverwritesWithoutQuestion();
    void SaveCancelledFetchesNothing();
    void FailedDownloadKeepsTarget_data();
    void FailedDownloadKeepsTarget();
    void SaveWhenServiceDownKeepsTarget();
    void SaveAfterOpenNamedMissingFile();
    void SaveProposesTheFolderOfARelativeTrack_data();
    void SaveKeepsTheWindowAliveWhileItWaits();
    void PageDownloadLinkGoesThroughTheSaveDialog();
    void SaveProposesTheFolderOfARelativeTrack();

    void PrintDialogOpensAndCancels();
    void PrintToPdfHoldsThePage_data();
    void PrintToPdfHoldsThePage();
    void PrintFailureReachesTheErrorReport();

private:
    void openWindow();
    QWidget *child(const char *name) const { return AppTest::Child(FWindow.get(), name); }
    QAction *action(const char *name) const { return AppTest::Action(FWindow.get(), name); }
    QWebEngineView *web() const { return AppTest::WebView(FWindow.get()); }
    // Drops path on the drop panel's text box.
    void drop(const QString &path);
    // Analyses FTrack against the local service; true once its result page is shown.
    bool analyseWithLocalService();
    // Analyses FTrack (or track, as given) against a scripted service whose page names only
    // a PDF report, which the service then answers with pdfAnswer.
    bool analyseWithScriptedService(const std::string &pdfAnswer, const QString &track = {});

    std::unique_ptr<AppTest::TLocalService> FService;
    std::unique_ptr<TScriptedHttpServer> FScripted;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TFormMain> FWindow;
    QString FTrack;
};

namespace {

// Prints to a file, as a person would choose it: the printer "Print to File (PDF)" (the only
// one where no print server is set up) and the file's name in its field; printerMarginMm >= 0
// sets the margins as the dialog's page setup does.
TModalScript::TStep PrintToFile(const QString &out, double printerMarginMm)
{
    return [out, printerMarginMm](QWidget *w) {
        auto *d = qobject_cast<QPrintDialog *>(w);
        QVERIFY(d);
        auto *printers = d->findChild<QComboBox *>(QStringLiteral("printers"));
        QVERIFY(printers);
        const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
        QVERIFY(toFile >= 0);
        printers->setCurrentIndex(toFile);
        auto *fileName = d->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(fileName);
        fileName->setText(out);
        if (printerMarginMm >= 0) // as the dialog's page setup sets them
            d->printer()->setPageMargins(
                QMarginsF(printerMarginMm, printerMarginMm, printerMarginMm, printerMarginMm),
                QPageLayout::Millimeter);
        auto *buttons = d->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        buttons->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
    };
}

// Two pages, each naming a report of its own (ids 7 and 8); the reports are held until let go.
std::unique_ptr<TScriptedHttpServer> TwoPagesWithAHeldReport()
{
    auto server = std::make_unique<TScriptedHttpServer>();
    const auto page = [](const char *id) {
        return TScriptedHttpServer::answer(
            200, "OK", {"Content-Type: text/html"},
            std::string("<html><body><a href=\"../analizado_pdf.asp?id=") + id
                + "\">PDF</a></body></html>");
    };
    server->script({{page("7")}, {page("8")}});
    TScriptedAnswer report;
    report.Bytes = TScriptedHttpServer::answer(200, "OK", {"Content-Type: application/pdf"},
                                               "%PDF-1.4 report\n%%EOF\n");
    report.Held = true;
    server->route("/analizado_pdf.asp", report);
    return server;
}

} // namespace

void TstOutput::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FTrack = FDir->filePath(QStringLiteral("ruta.gpx"));
    QVERIFY(QFile::copy(AppTest::SampleTrack(), FTrack));
}

void TstOutput::cleanup()
{
    AppTest::WaitForAnalysesToEnd();
    FWindow.reset();
    FScripted.reset();
    FService.reset();
    FDir.reset();
}

void TstOutput::openWindow()
{
    FWindow = AppTest::ShowMainWindow();
}

void TstOutput::drop(const QString &path)
{
    auto *memo = FWindow->findChild<QPlainTextEdit *>(QStringLiteral("mmPanelInfo"));
    QVERIFY(AppTest::DropFiles(memo->viewport(), {path}));
}

bool TstOutput::analyseWithLocalService()
{
    FService = std::make_unique<AppTest::TLocalService>();
    QString error;
    if (!FService->Start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    openWindow();
    drop(FTrack);
    return QTest::qWaitFor(
        [&] {
            return !child("pnlAnim")->isVisible()
                && web()->url().toString().contains(QStringLiteral("analizado_ifr.asp?"))
                && !web()->page()->isLoading();
        },
        60000);
}

bool TstOutput::analyseWithScriptedService(const std::string &pdfAnswer, const QString &track)
{
    FScripted = std::make_unique<TScriptedHttpServer>();
    const std::string page = "<html><body><p>Informe: <a href=\"../analizado_pdf.asp?id=7\">"
                             "PDF</a></p></body></html>";
    FScripted->script({
        {TScriptedHttpServer::answer(200, "OK", {"Content-Type: text/html"}, page)},
        {pdfAnswer},
    });
    FScripted->start();
    AppTest::UseService(FScripted->baseUrl());
    openWindow();
    if (track.isEmpty())
        drop(FTrack);
    else
        TFormMainProbe::AnalizarTrack(*FWindow, QFile::encodeName(track).toStdString());
    const QString name = QFileInfo(track.isEmpty() ? FTrack : track).fileName();
    // A page with only a report address is a success: the file name in the status line.
    return QTest::qWaitFor(
        [&] {
            return !child("pnlAnim")->isVisible() && AppTest::Panel0(FWindow.get())->text() == name;
        },
        60000);
}

void TstOutput::ProposedName_data()
{
    QTest::addColumn<QByteArray>("track");
    QTest::addColumn<QByteArray>("proposed");
    QTest::newRow("extension replaced")
        << QByteArray("C:\\Rutas\\vuelta.gpx") << QByteArray("C:\\Rutas\\vuelta.pdf");
    QTest::newRow("dot in a Windows folder")
        << QByteArray("C:\\Rutas.2011\\vuelta") << QByteArray("C:\\Rutas.2011\\vuelta.pdf");
    QTest::newRow("last dot only")
        << QByteArray("D:\\gps\\ida.tramo.trk") << QByteArray("D:\\gps\\ida.tramo.pdf");
    QTest::newRow("bare name") << QByteArray("vuelta.plt") << QByteArray("vuelta.pdf");
    QTest::newRow("drive and name") << QByteArray("C:vuelta.gpx") << QByteArray("C:vuelta.pdf");
    QTest::newRow("dot in a Linux folder")
        << QByteArray("/home/u/rutas.2011/vuelta") << QByteArray("/home/u/rutas.2011/vuelta.pdf");
    QTest::newRow("Linux path") << QByteArray("/home/u/rutas/vuelta.tcx")
                                << QByteArray("/home/u/rutas/vuelta.pdf");
    QTest::newRow("hidden file") << QByteArray("/home/u/.gpx") << QByteArray("/home/u/.pdf");
    QTest::newRow("no name") << QByteArray("") << QByteArray(".pdf");
    QTest::newRow("bytes kept") << QByteArray("/home/u/ru\xe9ta.gpx")
                                << QByteArray("/home/u/ru\xe9ta.pdf");
}

void TstOutput::ProposedName()
{
    QFETCH(QByteArray, track);
    QFETCH(QByteArray, proposed);
    QCOMPARE(QByteArray::fromStdString(ProposedPdfName(track.toStdString())), proposed);
}

void TstOutput::SaveWithoutReportOpensNothing_data()
{
    QTest::addColumn<bool>("afterFailure");
    QTest::newRow("before any analysis") << false;
    QTest::newRow("after a failed analysis") << true;
}

void TstOutput::SaveWithoutReportOpensNothing()
{
    QFETCH(bool, afterFailure);
    FService = std::make_unique<AppTest::TLocalService>();
    QVERIFY(FService->Start());
    openWindow();
    TModalScript script;
    if (afterFailure) {
        script.ExpectMessageBox(QMessageBox::Warning, QStringLiteral("Warning"), kFailureWarning);
        drop(FDir->filePath(QStringLiteral("no-existe.gpx")));
        QVERIFY(script.WaitDone(60000));
        QTRY_VERIFY(child("pnlArrastrar")->isVisible());
    }
    action("ActionGuardarFichero")->trigger(); // would block in the dialog if it opened
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QCOMPARE(Entries(FDir->path()), QStringList {QStringLiteral("ruta.gpx")});
}

void TstOutput::SaveWritesTheServedReport()
{
    QVERIFY(analyseWithLocalService());
    TModalScript script;
    script.Expect([&](QWidget *w) {
        QFileDialog *d = SaveDialog(w);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Grabar fichero de Torvel"));
        QCOMPARE(d->defaultSuffix(), QStringLiteral("pdf"));
        QCOMPARE(d->nameFilters(), QStringList {QStringLiteral("Ficheros PDF (*.pdf)")});
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(d->testOption(QFileDialog::DontConfirmOverwrite));
        auto *filters = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QCOMPARE(filters->itemText(0), QStringLiteral("Ficheros PDF (*.pdf)"));
        // The proposed name: the track's, extension replaced, in the track's folder.
        QCOMPARE(NameEdit(d)->text(), QStringLiteral("ruta.pdf"));
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(FDir->path()).canonicalPath());
        NameEdit(d)->clear();
        QTest::keyClicks(NameEdit(d), QStringLiteral("informe")); // gets ".pdf"
        QTest::keyClick(NameEdit(d), Qt::Key_Return);
    });
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));

    const QByteArray saved = AppTest::ReadAll(FDir->filePath(QStringLiteral("informe.pdf")));
    QVERIFY(saved.startsWith("%PDF"));
    // The report of this analysis, as the service serves it (pages.h: same id as the page).
    QString pdfUrl = web()->url().toString();
    pdfUrl.replace(QStringLiteral("analizado_ifr.asp?"), QStringLiteral("analizado_pdf.asp?"));
    // The service stamps each serving with its time: that stamp aside, every byte is equal.
    const auto unstamped = [](const QByteArray &pdf) {
        static const QRegularExpression stamp(QStringLiteral("/CreationDate \\(D:[0-9Z+\\-']*\\)"));
        return QByteArray(
            QString::fromLatin1(pdf).replace(stamp, QStringLiteral("/CreationDate ()")).toLatin1());
    };
    const QByteArray served = Get(QUrl(pdfUrl));
    QCOMPARE(saved.size(), served.size());
    QCOMPARE(unstamped(saved), unstamped(served));
    QCOMPARE(Entries(FDir->path()),
             (QStringList {QStringLiteral("informe.pdf"), QStringLiteral("ruta.gpx")}));
}

void TstOutput::SaveOverwritesWithoutQuestion()
{
    QVERIFY(analyseWithLocalService());
    const QString target = FDir->filePath(QStringLiteral("ruta.pdf"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    TModalScript script; // the save dialog only: no overwrite question, no message
    script.Expect([](QWidget *w) {
        QFileDialog *d = SaveDialog(w);
        QVERIFY(d);
        QCOMPARE(NameEdit(d)->text(), QStringLiteral("ruta.pdf"));
        DialogButton(d, QDialogButtonBox::Save)->click();
    });
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    const QByteArray saved = AppTest::ReadAll(target);
    QVERIFY(saved.startsWith("%PDF"));
    QVERIFY(!saved.contains(QByteArray(1000, 'x')));
}

void TstOutput::SaveCancelledFetchesNothing()
{
    QVERIFY(analyseWithScriptedService(TScriptedHttpServer::answer(
        200, "OK", {"Content-Type: application/pdf"}, "%PDF-1.4 fake\n%%EOF\n")));
    TModalScript script;
    auto cancel = [](QWidget *w) {
        QFileDialog *d = SaveDialog(w);
        QVERIFY(d);
        QCOMPARE(NameEdit(d)->text(), QStringLiteral("ruta.pdf"));
        NameEdit(d)->setText(QStringLiteral("otro.pdf"));
        DialogButton(d, QDialogButtonBox::Cancel)->click();
    };
    script.Expect(cancel);
    script.Expect(cancel); // proposes the track's name again, not the one typed
    action("ActionGuardarFichero")->trigger();
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QCOMPARE(FScripted->requests().size(), std::size_t(1)); // the upload alone
    QCOMPARE(Entries(FDir->path()), QStringList {QStringLiteral("ruta.gpx")});

    // The same report is then fetched once the dialog is accepted.
    script.Expect(SaveAs(QStringLiteral("ruta.pdf")));
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QCOMPARE(FScripted->requests().size(), std::size_t(2));
    QVERIFY(QByteArray::fromStdString(FScripted->requests().at(1).Bytes)
                .startsWith("GET /analizado_pdf.asp?id=7 "));
    QCOMPARE(AppTest::ReadAll(FDir->filePath(QStringLiteral("ruta.pdf"))),
             QByteArray("%PDF-1.4 fake\n%%EOF\n"));
}

void TstOutput::FailedDownloadKeepsTarget_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("404") << QByteArray::fromStdString(TScriptedHttpServer::answer(
        404, "Not Found", {"Content-Type: text/html"}, "<html>no</html>"));
    // Answers that are no report: the download fails as a broken one does.
    QTest::newRow("html page") << QByteArray::fromStdString(TScriptedHttpServer::answer(
        200, "OK", {"Content-Type: text/html"}, "<html><body>Informe no disponible</body></html>"));
    QTest::newRow("empty body") << QByteArray::fromStdString(
        TScriptedHttpServer::answer(200, "OK", {"Content-Type: application/pdf"}, ""));
    QTest::newRow("pdf bytes typed as html")
        << QByteArray::fromStdString(TScriptedHttpServer::answer(
               200, "OK", {"Content-Type: text/html"}, "%PDF-1.4 typed as a page\n%%EOF\n"));
    // Content-Length promises more than comes: the connection is cut half way.
    QTest::newRow("cut half way") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: "
                                                "application/pdf\r\nContent-Length: 5000\r\n\r\n"
                                                "%PDF-1.4 only the first part");
}

void TstOutput::FailedDownloadKeepsTarget()
{
    QFETCH(QByteArray, answer);
    QVERIFY(analyseWithScriptedService(answer.toStdString()));
    const QString target = FDir->filePath(QStringLiteral("ruta.pdf"));
    const QByteArray before("%PDF-1.4 the report saved earlier\n%%EOF\n");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(before);
    }
    const QString panelBefore = AppTest::Panel0(FWindow.get())->text();
    TModalScript script; // the dialog, and no message after the failure
    script.Expect(SaveAs(QStringLiteral("ruta.pdf")));
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QCOMPARE(FScripted->requests().size(), std::size_t(2));
    QCOMPARE(AppTest::ReadAll(target), before);
    QCOMPARE(Entries(FDir->path()),
             (QStringList {QStringLiteral("ruta.gpx"), QStringLiteral("ruta.pdf")}));
    QCOMPARE(AppTest::Panel0(FWindow.get())->text(), panelBefore);
}

void TstOutput::SaveWhenServiceDownKeepsTarget()
{
    QVERIFY(analyseWithLocalService());
    FService.reset(); // the service is gone; the address of its report stays
    const QString target = FDir->filePath(QStringLiteral("ruta.pdf"));
    const QByteArray before("kept as it was");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(before);
    }
    TModalScript script;
    script.Expect(SaveAs(QStringLiteral("ruta.pdf")));
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QCOMPARE(AppTest::ReadAll(target), before);
    QCOMPARE(Entries(FDir->path()),
             (QStringList {QStringLiteral("ruta.gpx"), QStringLiteral("ruta.pdf")}));
}

void TstOutput::SaveAfterOpenNamedMissingFile()
{
    // The open dialog names a file that does not exist: no analysis starts, yet Save now
    // proposes that name and fetches the report of the last completed analysis.
    QVERIFY(analyseWithScriptedService(TScriptedHttpServer::answer(
        200, "OK", {"Content-Type: application/pdf"}, "%PDF-1.4 last\n%%EOF\n")));
    const QString missing = FDir->filePath(QStringLiteral("otra.gpx"));
    TModalScript script;
    script.Expect([&](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        QVERIFY(d);
        NameEdit(d)->setText(missing);
        DialogButton(d, QDialogButtonBox::Open)->click();
    });
    script.ExpectMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                            QStringLiteral("No existe el fichero de track.\n<%1>").arg(missing));
    script.Expect([&](QWidget *w) {
        QFileDialog *d = SaveDialog(w);
        QVERIFY(d);
        QCOMPARE(NameEdit(d)->text(), QStringLiteral("otra.pdf"));
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(FDir->path()).canonicalPath());
        DialogButton(d, QDialogButtonBox::Save)->click();
    });
    action("ActionAbrirRuta")->trigger();
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QCOMPARE(AppTest::ReadAll(FDir->filePath(QStringLiteral("otra.pdf"))),
             QByteArray("%PDF-1.4 last\n%%EOF\n"));
}

void TstOutput::SaveProposesTheFolderOfARelativeTrack_data()
{
    QTest::addColumn<bool>("reportExists");
    QTest::newRow("no report yet") << false;
    QTest::newRow("report saved before") << true;
}

void TstOutput::SaveProposesTheFolderOfARelativeTrack()
{
    // torvelcalc tracks/vuelta.gpx, started in the folder that holds tracks/.
    QFETCH(bool, reportExists);
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("tracks")));
    QVERIFY(
        QFile::copy(AppTest::SampleTrack(), FDir->filePath(QStringLiteral("tracks/vuelta.gpx"))));
    const QString report = FDir->filePath(QStringLiteral("tracks/vuelta.pdf"));
    if (reportExists) {
        QFile old(report);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("%PDF-1.4 old\n%%EOF\n");
    }
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir->path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    QVERIFY(analyseWithScriptedService(
        TScriptedHttpServer::answer(200, "OK", {"Content-Type: application/pdf"},
                                    "%PDF-1.4 new\n%%EOF\n"),
        QStringLiteral("tracks/vuelta.gpx")));
    TModalScript script;
    script.Expect([&](QWidget *w) {
        QFileDialog *d = SaveDialog(w);
        QVERIFY(d);
        // The proposed file, whichever way the dialog splits it into folder and name.
        QCOMPARE(QDir(d->directory()).canonicalPath() + QLatin1Char('/') + NameEdit(d)->text(),
                 QDir(FDir->path()).canonicalPath() + QStringLiteral("/tracks/vuelta.pdf"));
        QTest::keyClick(NameEdit(d), Qt::Key_Return);
    });
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QCOMPARE(AppTest::ReadAll(report), QByteArray("%PDF-1.4 new\n%%EOF\n"));
    QVERIFY(!QFile::exists(FDir->filePath(QStringLiteral("vuelta.pdf"))));
}

void TstOutput::SaveKeepsTheWindowAliveWhileItWaits()
{
    FScripted = TwoPagesWithAHeldReport();
    FScripted->start();
    AppTest::UseService(FScripted->baseUrl());
    openWindow();
    drop(FTrack);
    QVERIFY(QTest::qWaitFor(
        [&] { return AppTest::Panel0(FWindow.get())->text() == QStringLiteral("ruta.gpx"); },
        60000));
    const std::string firstReport = TFormMainProbe::UrlPDF(*FWindow);
    QVERIFY2(QByteArray::fromStdString(firstReport).endsWith("analizado_pdf.asp?id=7"),
             firstReport.c_str());
    const QString second = FDir->filePath(QStringLiteral("otra.gpx"));
    QVERIFY(QFile::copy(AppTest::SampleTrack(), second));

    // A test that fails must not hang in the held download.
    std::atomic<bool> saved {false};
    std::thread guard([&] {
        for (int i = 0; i < 600 && !saved; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FScripted->releaseHeld();
    });
    const auto joinGuard = qScopeGuard([&] {
        saved = true;
        guard.join();
    });

    // While the report is on its way: the main thread goes on (this timer fires), with the
    // busy pointer; an analysis started and completed then changes the window's report
    // address, not the running save.
    bool ranDuringTheWait = false;
    Qt::CursorShape pointer = Qt::ArrowCursor;
    QTimer during;
    during.setInterval(20);
    connect(&during, &QTimer::timeout, this, [&] {
        const auto fetching = [&] {
            for (const std::string &r : FScripted->requestBytes())
                if (r.rfind("GET /analizado_pdf.asp?id=7 ", 0) == 0)
                    return true;
            return false;
        };
        if (ranDuringTheWait || !fetching())
            return;
        ranDuringTheWait = true;
        if (const QCursor *cursor = QGuiApplication::overrideCursor())
            pointer = cursor->shape();
        TFormMainProbe::AnalizarTrack(*FWindow, QFile::encodeName(second).toStdString());
        AppTest::WaitUntil([&] { return TFormMainProbe::UrlPDF(*FWindow) != firstReport; });
        FScripted->releaseHeld();
    });
    TModalScript script;
    script.Expect([&](QWidget *w) {
        during.start();
        SaveAs(QStringLiteral("ruta.pdf"))(w);
    });
    action("ActionGuardarFichero")->trigger();
    QVERIFY(script.Done());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QVERIFY(ranDuringTheWait);
    QCOMPARE(pointer, Qt::WaitCursor);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(QByteArray::fromStdString(TFormMainProbe::UrlPDF(*FWindow))
                .endsWith("analizado_pdf.asp?id=8"));
    // What was fetched and where it went are the save's own.
    int reports = 0;
    for (const std::string &r : FScripted->requestBytes())
        reports += r.rfind("GET /analizado_pdf.asp?", 0) == 0 ? 1 : 0;
    QCOMPARE(reports, 1);
    QCOMPARE(AppTest::ReadAll(FDir->filePath(QStringLiteral("ruta.pdf"))),
             QByteArray("%PDF-1.4 report\n%%EOF\n"));
    QVERIFY(!QFile::exists(FDir->filePath(QStringLiteral("otra.pdf"))));
}

void TstOutput::PageDownloadLinkGoesThroughTheSaveDialog()
{
    QVERIFY(analyseWithLocalService());
    QString pdfUrl = web()->url().toString();
    pdfUrl.replace(QStringLiteral("analizado_ifr.asp?"), QStringLiteral("analizado_pdf.asp?"));
    // The file name the service gives its report.
    QString served;
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.head(QNetworkRequest(QUrl(pdfUrl))));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QRegularExpressionMatch name
            = QRegularExpression(QStringLiteral("filename=\"([^\"]+)\""))
                  .match(QString::fromLatin1(reply->rawHeader("Content-Disposition")));
        QVERIFY(name.hasMatch());
        served = name.captured(1);
    }
    TModalScript script;
    script.Expect([&](QWidget *w) {
        QFileDialog *d = SaveDialog(w);
        QVERIFY(d);
        QCOMPARE(NameEdit(d)->text(), served);
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(FDir->path()).canonicalPath());
        NameEdit(d)->setText(QStringLiteral("desde-la-pagina.pdf"));
        DialogButton(d, QDialogButtonBox::Save)->click();
    });
    QVERIFY(AppTest::WaitUntil([&] {
        return AppTest::PageText(web()).contains(QStringLiteral("Descargar el informe en PDF"));
    }));
    // The page's own link, clicked.
    web()->page()->runJavaScript(
        QStringLiteral("document.querySelector('a[href^=\"analizado_pdf.asp\"]').click()"));
    QVERIFY2(script.WaitDone(20000), qPrintable(web()->url().toString()));
    const QString saved = FDir->filePath(QStringLiteral("desde-la-pagina.pdf"));
    QVERIFY(AppTest::WaitUntil([&] { return QFile::exists(saved); }));
    QVERIFY(AppTest::ReadAll(saved).startsWith("%PDF"));
    QTest::qWait(200); // nothing else follows: no second file, no message
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QCOMPARE(Entries(FDir->path()),
             (QStringList {QStringLiteral("desde-la-pagina.pdf"), QStringLiteral("ruta.gpx")}));
    QVERIFY(web()->url().toString().contains(QStringLiteral("analizado_ifr.asp?")));
}

void TstOutput::PrintDialogOpensAndCancels()
{
    openWindow(); // nothing is checked first: the dialog opens before any analysis too
    TModalScript script;
    script.Expect([](QWidget *w) {
        auto *d = qobject_cast<QPrintDialog *>(w);
        QVERIFY2(d, w->metaObject()->className());
        QVERIFY(d->printer() != nullptr);
        d->reject();
    });
    action("ActionImprimir")->trigger();
    QVERIFY(script.Done());
    QTest::qWait(100); // a print job would report its end through the event loop
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

void TstOutput::PrintToPdfHoldsThePage_data()
{
    QTest::addColumn<bool>("analyse");
    QTest::addColumn<double>("printerMarginMm"); // < 0: the printer's own
    QTest::addColumn<double>("marginMm"); // what the printout keeps free on every side
    // The page's own @page margin is 15 mm, the printer's default 3.53 mm.
    QTest::newRow("the result page") << true << -1.0 << 15.0;
    QTest::newRow("the printer's wider margins") << true << 25.0 << 25.0;
    QTest::newRow("nothing shown yet") << false << -1.0 << 0.0;
}

void TstOutput::PrintToPdfHoldsThePage()
{
    QFETCH(bool, analyse);
    QFETCH(double, printerMarginMm);
    QFETCH(double, marginMm);
    if (!analyse)
        openWindow();
    QVERIFY(!analyse || analyseWithLocalService());
    // The result page's text, once the web view has rendered it.
    QVERIFY(!analyse || AppTest::WaitUntil([&] {
        return AppTest::PageText(web()).simplified().size() > 20;
    }));

    const QString out = FDir->filePath(QStringLiteral("impreso.pdf"));
    TModalScript script;
    script.Expect(PrintToFile(out, printerMarginMm));
    QSignalSpy finished(web()->page(), &QWebEnginePage::pdfPrintingFinished);
    action("ActionImprimir")->trigger();
    QVERIFY(script.Done());
    QVERIFY(!finished.isEmpty() || finished.wait(60000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY(AppTest::ReadAll(out).startsWith("%PDF"));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));

    // The printout as poppler reads it: its pages, and each word with its box in points.
    const TPrintout printout = ReadPrintout(out);
    QVERIFY(printout.Pages >= 1);
    if (!analyse) {
        QCOMPARE(printout.Pages, 1); // the empty page, printed as one empty sheet
        QVERIFY(printout.Words.isEmpty());
        return;
    }
    // Text that stays text: the page's heading and figures are words of the PDF.
    QVERIFY(printout.Text.contains(QStringLiteral("Vuelta de prueba")));
    QVERIFY(printout.Text.contains(QString::fromUtf8("Índice Torvel")));
    QVERIFY(printout.Text.contains(QStringLiteral("Datos de la ruta")));
    // Every page holds some of it: no empty page at the end.
    for (int page = 1; page <= printout.Pages; ++page) {
        int words = 0;
        for (const TPrintedWord &word : printout.Words)
            words += word.Page == page ? 1 : 0;
        QVERIFY2(
            words > 0,
            qPrintable(QStringLiteral("page %1 of %2 is empty").arg(page).arg(printout.Pages)));
    }
    // The margins, on every side of every page (a point is 25.4/72 mm; half a millimetre
    // for the glyphs' own side bearings).
    const double margin = (marginMm - 0.5) * 72 / 25.4;
    for (const TPrintedWord &word : printout.Words) {
        const QString where = QStringLiteral("\"%1\" at %2,%3-%4,%5 on page %6")
                                  .arg(word.Text)
                                  .arg(word.Box.left())
                                  .arg(word.Box.top())
                                  .arg(word.Box.right())
                                  .arg(word.Box.bottom())
                                  .arg(word.Page);
        QVERIFY2(word.Box.left() >= margin && word.Box.top() >= margin, qPrintable(where));
        QVERIFY2(word.Box.right() <= printout.PageSize.width() - margin, qPrintable(where));
        QVERIFY2(word.Box.bottom() <= printout.PageSize.height() - margin, qPrintable(where));
    }
    // ... and no wider than asked: the text comes near the left margin.
    double left = printout.PageSize.width();
    for (const TPrintedWord &word : printout.Words)
        left = std::min(left, word.Box.left());
    QVERIFY2(left < margin + 10 * 72 / 25.4, qPrintable(QString::number(left)));
}

void TstOutput::PrintFailureReachesTheErrorReport()
{
    openWindow();
    TModalScript script;
    script.Expect([](QWidget *w) {
        auto *d = qobject_cast<QPrintDialog *>(w);
        QVERIFY(d);
        d->reject();
    });
    script.Expect([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, w->metaObject()->className());
        QCOMPARE(box->windowTitle(), QStringLiteral("C\u00e1lculo Torvel"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QStringLiteral("The web view could not print the page."));
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
        box->buttons().first()->click();
    });
    action("ActionImprimir")->trigger();
    // The web view ends a print job that failed so (a printer that cannot be written):
    // the window shows it as the general error report and goes on.
    emit web()->page()->pdfPrintingFinished(QString(), false);
    QVERIFY(script.WaitDone(60000));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
    QVERIFY(FWindow->isVisible());
    emit web()->page()->pdfPrintingFinished(QString(), true); // a job that succeeded says nothing
    QTest::qWait(50);
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

TORVEL_APP_TEST_MAIN(TstOutput)

#include "tst_output.moc"
