// SPDX-License-Identifier: MIT
#include "UStartUp.h"

#include "FMain.h"
#include "UProcess.h"
#include "UTApplication.h"
#include "UTWebThread.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>
#include <memory>

int RunTorvelCalc(int &argc, char **argv, const std::function<void(QWidget &)> &prepare)
{
    // The web view's sandbox refuses to start as root.
    if (RunsAsSuperuser() && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    TApplication application(argc, argv);
    const auto FormMain = std::make_unique<TFormMain>();
    if (prepare)
        prepare(*FormMain);
    FormMain->show();
    const int exitCode = application.exec();

    // A worker still running must neither delay the end nor call into a window or an
    // application that is gone: end the process here, before either is destroyed.
    if (TWebThread::RunningCount() > 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        EndProcessAtOnce(exitCode);
    }
    return exitCode;
}
