// SPDX-License-Identifier: MIT
#include "UTTrackIntake.h"

#include "UFileDialogCompletion.h"
#include "UMessageBoxes.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStringList>
#include <QUrl>

namespace {

// A drag that the text box takes: while it is shown, a list of URLs from the file manager
// whose first entry is a local file (only the first one is ever analysed).
bool IsFileDrag(const QWidget *target, const QDropEvent *drag)
{
    if (!target->isVisible())
        return false;
    const QMimeData *data = drag->mimeData();
    if (data == nullptr || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() && urls.first().isLocalFile();
}

// The track is read, never moved: a source that also offers Move must keep its file.
bool AcceptAsCopy(QDropEvent *drag)
{
    const Qt::DropActions possible = drag->possibleActions();
    if (possible.testFlag(Qt::CopyAction))
        drag->setDropAction(Qt::CopyAction);
    else if (possible.testFlag(Qt::LinkAction))
        drag->setDropAction(Qt::LinkAction);
    else
        return false;
    drag->accept();
    return true;
}

const QStringList &TrackFilters()
{
    // Qt takes the patterns from the last "(...)" and, with HideNameFilterDetails, shows
    // what stands before it; so a description that holds its own "(*.gpx)" is followed by
    // the pattern group once more and is shown exactly as written.
    static const QStringList filters = {
        QStringLiteral("Ficheros de rutas (*.gpx *.plt *.trk *.crs *.tcx)"),
        QStringLiteral("Fichero XML eXchange GPS (*.gpx) (*.gpx)"),
        QStringLiteral("Ozi Track File (*.plt) (*.plt)"),
        QStringLiteral("Fichero CompeGPS (*.trk) (*.trk)"),
        QStringLiteral("Garmin Training Center (*.crs) (*.crs)"),
        QStringLiteral("Garmin Training Center (*.tcx) (*.tcx)"),
    };
    return filters;
}

// The entry of TrackFilters() behind what selectedNameFilter() gave: Qt 6.4 gives the
// shown text when the details are hidden, and selectNameFilter() wants the whole entry.
QString WholeFilter(const QString &selected)
{
    for (const QString &filter : TrackFilters()) {
        if (filter == selected || filter.left(filter.lastIndexOf(QLatin1String(" ("))) == selected)
            return filter;
    }
    return TrackFilters().first();
}

} // namespace

TTrackIntake::TTrackIntake(QPlainTextEdit *target, TAnalyse analyse, QWidget *window)
    : QObject(window), FTarget(target), FAnalyse(std::move(analyse)), FFolder(QDir::currentPath())
{
    // The drag events of a QPlainTextEdit arrive at its viewport: both take drops, so that
    // the text box as a whole is the drop target.
    FTarget->setAcceptDrops(true);
    FTarget->viewport()->setAcceptDrops(true);

    FDialog = new QFileDialog(window, QStringLiteral("Abrir un fichero de track (*.GPX)"));
    FDialog->setObjectName(QStringLiteral("oDialog"));
    FDialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    FDialog->setAcceptMode(QFileDialog::AcceptOpen);
    FDialog->setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    FDialog->setNameFilters(TrackFilters());
    FDialog->setDefaultSuffix(QStringLiteral("gpx"));
    CloseCompletionWithDialog(FDialog);
}

bool TTrackIntake::TakeDrag(QDragMoveEvent *drag)
{
    if (!IsFileDrag(FTarget, drag))
        return false;
    if (!AcceptAsCopy(drag))
        drag->ignore();
    return true;
}

bool TTrackIntake::TakeDrop(QDropEvent *drop)
{
    if (!IsFileDrag(FTarget, drop))
        return false;
    if (!AcceptAsCopy(drop)) {
        drop->ignore();
        return true;
    }
    // The first path whole: a path cut to some length would name another file or none.
    std::optional<std::string> path;
    try {
        path = QFile::encodeName(drop->mimeData()->urls().first().toLocalFile()).toStdString();
    } catch (...) { }
    // The drop is over once this returns (the source waits for that); the analysis and
    // any box come right after it.
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            if (path) {
                try {
                    FAnalyse(*path);
                    return;
                } catch (...) { }
            }
            ShowError(QStringLiteral("Fichero de track incorrecto."));
        },
        Qt::QueuedConnection);
    return true;
}

std::optional<QString> TTrackIntake::ChooseFile()
{
    FDialog->selectNameFilter(FFilter.isEmpty() ? TrackFilters().first() : FFilter);
    if (FPath.isEmpty()) {
        FDialog->setDirectory(FFolder);
        if (auto *name = FDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->clear();
    } else {
        FDialog->selectFile(FPath);
    }
    if (FDialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = FDialog->selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    FPath = chosen.first();
    FFilter = WholeFilter(FDialog->selectedNameFilter());
    return FPath;
}
