// SPDX-License-Identifier: MIT
// Output of the main window: printing the shown page and saving the PDF report.
#include "FMain.h"

#include "UDownloadFile.h"
#include "UMessageBoxes.h"
#include "UNombrePDF.h"
#include "UTApplication.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QWebEngineView>

void TFormMain::ActionImprimirExecute()
{
    // One dialog for the window's life: it owns the printer, which must outlive the web
    // view's printing (it ends later, with printFinished) and keeps the user's settings.
    if (FPrintDialog == nullptr) {
        FPrintDialog = new QPrintDialog(this);
        FPrintDialog->setObjectName(QStringLiteral("FPrintDialog"));
        connect(
            wbTorvel, &QWebEngineView::printFinished, this,
            [this](bool success) {
                if (!success)
                    ReportPrintFailure();
            },
            Qt::QueuedConnection);
    }
    if (FPrintDialog->exec() != QDialog::Accepted)
        return;
    wbTorvel->print(FPrintDialog->printer());
}

void TFormMain::ReportPrintFailure()
{
    // The web view reports the failure from its own callback, where an exception must not
    // pass; so the report is shown here directly, as TApplication::notify would show it.
    ShowErrorReport(
        TApplication::Title(),
        TApplication::WithFullStop(QStringLiteral("The web view could not print the page")));
}

void TFormMain::ActionGuardarFicheroExecute()
{
    if (FUrlPDF.empty())
        return;
    SDPDF->selectFile(QFile::decodeName(NombrePDFPropuesto(FFicheroTrack).c_str()));
    if (SDPDF->exec() != QDialog::Accepted)
        return;
    const QStringList elegidos = SDPDF->selectedFiles();
    if (elegidos.isEmpty())
        return;
    // Success and failure alike pass in silence: the user can simply try again.
    DownloadFile(FUrlPDF, QFile::encodeName(elegidos.first()).toStdString());
}

bool TFormMain::DownloadFile(const std::string &url, const std::string &path)
{
    try {
        return DownloadUrlToFile(url, path);
    } catch (...) {
        return false;
    }
}
