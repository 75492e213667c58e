// SPDX-License-Identifier: MIT
// Output of the main window: printing the shown page and saving the PDF report.
#include "FMain.h"

#include "UCupsPrint.h"
#include "UDownloadFile.h"
#include "UFileDialogCompletion.h"
#include "UMessageBoxes.h"
#include "UPrintLayout.h"
#include "UProposedPdfName.h"
#include "UTApplication.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageRanges>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>
#include <QVariant>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>
#include <stdexcept>

void TFormMain::CrearDialogoGuardar()
{
    // No question for an existing file; neither the file nor its folder need exist.
    SDPDF = new QFileDialog(this, QStringLiteral("Grabar fichero de Torvel"));
    SDPDF->setObjectName(QStringLiteral("SDPDF"));
    SDPDF->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    SDPDF->setAcceptMode(QFileDialog::AcceptSave);
    SDPDF->setFileMode(QFileDialog::AnyFile);
    SDPDF->setNameFilters({QStringLiteral("Ficheros PDF (*.pdf)")});
    SDPDF->setDefaultSuffix(QStringLiteral("pdf"));
    CloseCompletionWithDialog(SDPDF);
}

void TFormMain::ActionImprimirExecute()
{
    // One dialog for the window's life: it owns the printer and keeps the user's settings.
    if (FDialogoImprimir == nullptr) {
        FDialogoImprimir = new QPrintDialog(this);
        FDialogoImprimir->setObjectName(QStringLiteral("FDialogoImprimir"));
        connect(
            wbTorvel->page(), &QWebEnginePage::pdfPrintingFinished, this,
            [this](const QString &, bool success) { WbTorvelPrintFinished(success); },
            Qt::QueuedConnection);
    }
    if (FDialogoImprimir->exec() != QDialog::Accepted)
        return;
    // The web view prints the page to PDF, which keeps its text as text, in the printer's
    // page layout and page ranges with the page's own margins (PrintLayout). Printed to a
    // file, that PDF is the printout; for a printer it goes to CUPS with the dialog's
    // options once made.
    const QPrinter *impresora = FDialogoImprimir->printer();
    QString destino = impresora->outputFileName();
    FTrabajoCups.reset();
    if (impresora->outputFormat() != QPrinter::PdfFormat || destino.isEmpty()) {
        auto temporal = std::make_unique<QTemporaryFile>(
            QDir::temp().filePath(QStringLiteral("torvelcalc-impresion-XXXXXX.pdf")));
        if (!temporal->open())
            throw std::runtime_error("No temporary file for the print job");
        temporal->close();
        destino = temporal->fileName();
        FTrabajoCups = std::make_unique<TTrabajoCups>(TTrabajoCups {
            impresora->printerName().toStdString(), CupsOptions(*impresora), std::move(temporal)});
    }
    const QPageLayout disposicion = impresora->pageLayout();
    const QPageRanges paginas = impresora->pageRanges();
    QPointer<QWebEnginePage> pagina(wbTorvel->page());
    pagina->runJavaScript(
        PageMarginsScript(), [pagina, destino, disposicion, paginas](const QVariant &margenes) {
            if (pagina)
                pagina->printToPdf(destino, PrintLayout(disposicion, PageMarginsMm(margenes)),
                                   paginas);
        });
}

void TFormMain::WbTorvelPrintFinished(bool Success)
{
    // The job's temporary PDF goes once the job has been handed over.
    const std::unique_ptr<TTrabajoCups> trabajo = std::move(FTrabajoCups);
    // The web view reports the end of its printing from its own callback, where an
    // exception must not pass; so a failure is shown here directly, as TApplication::notify
    // would show it.
    QString fallo;
    std::string motivo;
    if (!Success) {
        fallo = QStringLiteral("The web view could not print the page");
    } else if (trabajo
               && !PrintPdfWithCups(
                   trabajo->Cola, QFile::encodeName(trabajo->Pdf->fileName()).toStdString(),
                   TApplication::Title().toStdString(), trabajo->Opciones, &motivo)) {
        fallo = QStringLiteral("The printer did not take the page: %1")
                    .arg(QString::fromStdString(motivo));
    }
    if (!fallo.isEmpty())
        ShowErrorReport(TApplication::Title(), TApplication::WithFullStop(fallo));
}

void TFormMain::ActionGuardarFicheroExecute()
{
    if (FUrlPDF.empty())
        return;
    const std::optional<std::string> elegido
        = ElegirFicheroPDF(QFile::decodeName(ProposedPdfName(FFicheroTrack).c_str()));
    if (!elegido)
        return;
    // Success and failure alike pass in silence: the user can simply try again.
    DownloadFile(FUrlPDF, *elegido);
}

void TFormMain::WbTorvelDownloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->page() != wbTorvel->page())
        return;
    // The page's own link to its report: the web view's download is not used, the report
    // goes through the same dialog and download as Save, proposed under the page's file
    // name in the track's folder.
    const std::string direccion = download->url().toEncoded().toStdString();
    const QString nombre = QFileInfo(download->downloadFileName()).fileName();
    download->cancel();
    const QString carpeta = QFileInfo(QFile::decodeName(FFicheroTrack.c_str())).path();
    const std::optional<std::string> elegido = ElegirFicheroPDF(QDir(carpeta).filePath(nombre));
    if (elegido)
        DownloadFile(direccion, *elegido);
}

std::optional<std::string> TFormMain::ElegirFicheroPDF(const QString &propuesto)
{
    // Made absolute against the current folder, as the track's own path is read: the dialog
    // takes a relative name that exists as a bare name in its own folder.
    SDPDF->selectFile(QDir::current().absoluteFilePath(propuesto));
    if (SDPDF->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList elegidos = SDPDF->selectedFiles();
    if (elegidos.isEmpty())
        return std::nullopt;
    return QFile::encodeName(elegidos.first()).toStdString();
}

bool TFormMain::DownloadFile(const std::string &url, const std::string &path)
{
    // The transfer runs on a thread of its own with its own copies of the address and the
    // path, so that the window keeps painting; this handler still returns only once it
    // has ended, and the user's input waits until then, as in a call that blocks.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    bool ok = false;
    QEventLoop espera;
    const std::unique_ptr<QThread> descarga(QThread::create([url, path, &ok] {
        try {
            ok = DownloadUrlToFile(url, path);
        } catch (...) {
            ok = false;
        }
    }));
    connect(descarga.get(), &QThread::finished, &espera, &QEventLoop::quit, Qt::QueuedConnection);
    descarga->start();
    espera.exec(QEventLoop::ExcludeUserInputEvents);
    descarga->wait();
    return ok;
}
