// SPDX-License-Identifier: MIT
// Track intake of the main window: the drop panel's text box as the drop target for files
// from the file manager, and the open dialog.
#include "FMain.h"

#include "UMessageBoxes.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStringList>
#include <QUrl>
#include <QWebEngineView>

namespace {

// A drag that the text box takes: while it is shown, a list of URLs from the file manager
// whose first entry is a local file (only the first one is ever analysed).
bool EsArrastreDeFichero(const QWidget *destino, const QDropEvent *arrastre)
{
    if (!destino->isVisible())
        return false;
    const QMimeData *datos = arrastre->mimeData();
    if (datos == nullptr || !datos->hasUrls())
        return false;
    const QList<QUrl> urls = datos->urls();
    return !urls.isEmpty() && urls.first().isLocalFile();
}

// The track is read, never moved: a source that also offers Move must keep its file.
bool AceptarComoCopia(QDropEvent *arrastre)
{
    const Qt::DropActions posibles = arrastre->possibleActions();
    if (posibles.testFlag(Qt::CopyAction))
        arrastre->setDropAction(Qt::CopyAction);
    else if (posibles.testFlag(Qt::LinkAction))
        arrastre->setDropAction(Qt::LinkAction);
    else
        return false;
    arrastre->accept();
    return true;
}

const QStringList &FiltrosDeTrack()
{
    // Qt takes the patterns from the last "(...)" and, with HideNameFilterDetails, shows
    // what stands before it; so a description that holds its own "(*.gpx)" is followed by
    // the pattern group once more and is shown exactly as written.
    static const QStringList filtros = {
        QStringLiteral("Ficheros de rutas (*.gpx *.plt *.trk *.crs *.tcx)"),
        QStringLiteral("Fichero XML eXchange GPS (*.gpx) (*.gpx)"),
        QStringLiteral("Ozi Track File (*.plt) (*.plt)"),
        QStringLiteral("Fichero CompeGPS (*.trk) (*.trk)"),
        QStringLiteral("Garmin Training Center (*.crs) (*.crs)"),
        QStringLiteral("Garmin Training Center (*.tcx) (*.tcx)"),
    };
    return filtros;
}

// The entry of FiltrosDeTrack() behind what selectedNameFilter() gave: Qt 6.4 gives the
// shown text when the details are hidden, and selectNameFilter() wants the whole entry.
QString FiltroCompleto(const QString &seleccionado)
{
    for (const QString &filtro : FiltrosDeTrack()) {
        if (filtro == seleccionado
            || filtro.left(filtro.lastIndexOf(QLatin1String(" ("))) == seleccionado)
            return filtro;
    }
    return FiltrosDeTrack().first();
}

} // namespace

void TFormMain::FormCreate()
{
    // The drag events of a QPlainTextEdit arrive at its viewport; the filter watches both so
    // that the text box as a whole is the drop target, and nothing else in the window is.
    mmPanelInfo->installEventFilter(this);
    mmPanelInfo->viewport()->installEventFilter(this);
    mmPanelInfo->setAcceptDrops(true);
    mmPanelInfo->viewport()->setAcceptDrops(true);
    imgPanelInfo->setAcceptDrops(false);
    pnlArrastrar->setAcceptDrops(false);
    wbTorvel->setAcceptDrops(false);

    oDialog = new QFileDialog(this, QStringLiteral("Abrir un fichero de track (*.GPX)"));
    oDialog->setObjectName(QStringLiteral("oDialog"));
    oDialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    oDialog->setAcceptMode(QFileDialog::AcceptOpen);
    oDialog->setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    oDialog->setNameFilters(FiltrosDeTrack());
    oDialog->setDefaultSuffix(QStringLiteral("gpx"));
    FCarpetaDialogo = QDir::currentPath();

    SDPDF = new QFileDialog(this, QStringLiteral("Grabar fichero de Torvel"));
    SDPDF->setObjectName(QStringLiteral("SDPDF"));
    SDPDF->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    SDPDF->setAcceptMode(QFileDialog::AcceptSave);
    SDPDF->setFileMode(QFileDialog::AnyFile);
    SDPDF->setNameFilters({QStringLiteral("Ficheros PDF (*.pdf)")});
    SDPDF->setDefaultSuffix(QStringLiteral("pdf"));
}

bool TFormMain::MmPanelInfoWndProc(QEvent *Message)
{
    switch (Message->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *arrastre = static_cast<QDragMoveEvent *>(Message);
        if (!EsArrastreDeFichero(mmPanelInfo, arrastre))
            return false;
        if (!AceptarComoCopia(arrastre))
            arrastre->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *suelta = static_cast<QDropEvent *>(Message);
        if (!EsArrastreDeFichero(mmPanelInfo, suelta))
            return false;
        if (AceptarComoCopia(suelta))
            WMDropFiles(suelta);
        else
            suelta->ignore();
        return true;
    }
    default:
        return false;
    }
}

void TFormMain::WMDropFiles(QDropEvent *Message)
{
    // The first path whole: a path cut to some length would name another file or none.
    std::string ruta;
    bool rutaLeida = true;
    try {
        ruta = QFile::encodeName(Message->mimeData()->urls().first().toLocalFile()).toStdString();
    } catch (...) {
        rutaLeida = false;
    }
    // The drop is over once this handler returns (the source waits for that); the analysis
    // and any box start right after it.
    QMetaObject::invokeMethod(
        this,
        [this, ruta, rutaLeida] {
            bool iniciado = rutaLeida;
            if (iniciado) {
                try {
                    AnalizarTrack(ruta);
                } catch (...) {
                    iniciado = false;
                }
            }
            if (!iniciado)
                ShowError(QStringLiteral("Fichero de track incorrecto."));
        },
        Qt::QueuedConnection);
}

void TFormMain::ActionAbrirRutaExecute()
{
    // The dialog opens as the last accepted choice left it; a cancel leaves no trace.
    oDialog->selectNameFilter(FFiltroDialogo.isEmpty() ? FiltrosDeTrack().first() : FFiltroDialogo);
    if (FRutaDialogo.isEmpty()) {
        oDialog->setDirectory(FCarpetaDialogo);
        if (auto *nombre = oDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nombre->clear();
    } else {
        oDialog->selectFile(FRutaDialogo);
    }
    if (oDialog->exec() != QDialog::Accepted)
        return;
    const QStringList elegidos = oDialog->selectedFiles();
    if (elegidos.isEmpty())
        return;
    FRutaDialogo = elegidos.first();
    FFiltroDialogo = FiltroCompleto(oDialog->selectedNameFilter());

    FFicheroTrack = QFile::encodeName(FRutaDialogo).toStdString();
    if (QFileInfo(FRutaDialogo).isFile())
        AnalizarTrack(FFicheroTrack);
    else
        ShowWarning(QStringLiteral("No existe el fichero de track.\r\n<%1>").arg(FRutaDialogo));
}
