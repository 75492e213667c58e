// SPDX-License-Identifier: MIT
#include "UTApplication.h"

#include "UMessageBoxes.h"

#include <exception>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The title lives in the application name: an application display name would be
    // appended to every window's caption.
    setApplicationName(Title());
}

QString TApplication::Title()
{
    return QStringLiteral("Cálculo Torvel");
}

QString TApplication::WithFullStop(const QString &text)
{
    if (text.isEmpty() || text.back() <= QLatin1Char('.'))
        return text;
    return text + QLatin1Char('.');
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ReportError(QString::fromUtf8(error.what()));
    } catch (...) {
        ReportError(QStringLiteral("Unknown exception"));
    }
    return false;
}

void TApplication::ReportError(const QString &text)
{
    ShowErrorReport(Title(), WithFullStop(text));
}
