// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QString>

// The program's application object. Its notify() is the general error report: an
// exception that escapes an event handler is shown in a box (caption the application's
// title, stop icon, OK) and the event loop goes on.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    // Expects argc and argv to outlive the object (QApplication keeps them).
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The report's full-stop rule: "." is added unless the text is empty or its last
    // character sorts at or before ".".
    static QString WithFullStop(const QString &text);
    // The program's title, shown on the task bar and as the report's caption.
    static QString Title();

private:
    void ReportError(const QString &text);
};
