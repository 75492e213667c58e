// SPDX-License-Identifier: MIT
#pragma once

#include "UAnalysis.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <string>

// One analysis away from the user interface: its body runs Analyze for the track path
// against ServiceBaseUrl() with GetTempDir() as the temporary folder.
//
// Created suspended; set OnTerminate, then Resume(). When the body has ended OnTerminate
// runs on the application's main thread while the worker waits for it; only then may the
// result be read. Keeps its HTTP client and form body (and with them the track file open)
// for its whole life. Never touches a widget.
class TWebThread : public QThread
{
    Q_OBJECT
public:
    explicit TWebThread(const std::string &fichero);
    // Waits for the thread's end; never call it while the completion handler is pending.
    ~TWebThread() override;

    // Completion handler; runs once on the main thread with this worker as argument,
    // unless the main event loop has ended before the worker did.
    std::function<void(TWebThread *)> OnTerminate;
    // When set, the worker deletes itself (deleteLater) once its completion has run.
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
    // Starts the body; call once. The worker counts as running from here on.
    void Resume();

    // The analysis result: empty until the body has run.
    const std::string &Pagina() const { return FResultado.FPagina; }
    const std::string &UrlResultado() const { return FResultado.FUrlResultado; }
    const std::string &UrlPDF() const { return FResultado.FUrlPDF; }
    // Why the body ended early, empty when it did not.
    std::string MensajeError() const { return FResultado.ErrorMessage(); }

    // Workers between Resume() and the end of their thread. The count is raised before the
    // thread starts and lowered as the thread's very last step, so 0 means that no worker
    // can call into the application any more; the program's end does not wait for them.
    static int RunningCount();

protected:
    void run() override;

private:
    void Execute();
    // Lowers RunningCount for this worker, once however often it is called.
    void StopCounting();

    TAnalysisConnection FConexion;
    std::string FFichero;
    TAnalysisResult FResultado;
    bool FFreeOnTerminate = false;
    std::atomic<bool> FCounted {false};
};
