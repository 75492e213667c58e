// SPDX-License-Identifier: MIT
#include "UTWebThread.h"

#include "UConstantes.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>

namespace {

std::atomic<int> gRunning {0};

} // namespace

TWebThread::TWebThread(const std::string &fichero) : FFichero(fichero)
{
    // Deleting a QThread whose thread still runs aborts the program, so the worker goes
    // only after finished, on the thread that owns it.
    connect(this, &QThread::finished, this, [this] {
        if (FFreeOnTerminate)
            deleteLater();
    });
    // On the worker's own thread, as its very last step.
    connect(
        this, &QThread::finished, this, [this] { StopCounting(); }, Qt::DirectConnection);
}

TWebThread::~TWebThread()
{
    // A worker freed right after finished may still be in its thread's last steps, which
    // use this object: they end first.
    wait();
}

int TWebThread::RunningCount()
{
    return gRunning.load();
}

void TWebThread::Resume()
{
    FCounted = true;
    ++gRunning;
    start();
    // Neither running nor finished: the system could not create the thread.
    if (!isRunning() && !isFinished())
        StopCounting();
}

void TWebThread::StopCounting()
{
    if (FCounted.exchange(false))
        --gRunning;
}

void TWebThread::Execute()
{
    FResultado = Analyze(FFichero, ServiceBaseUrl(), GetTempDir(), FConexion);
}

void TWebThread::run()
{
    try {
        Execute();
    } catch (...) { // the settings themselves could not be read
        FResultado.FFailure = std::current_exception();
    }
    // The handler runs on the main thread while this one waits, also inside modal loops.
    if (OnTerminate) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [this] { OnTerminate(this); }, Qt::BlockingQueuedConnection);
    }
}
