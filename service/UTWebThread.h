// SPDX-License-Identifier: MIT
#pragma once

#include <QThread>

#include <functional>
#include <memory>
#include <string>

class THttpClient;
class TMultipartBody;

// One analysis away from the user interface: uploads one track file unchanged to the
// Torvel web service, reads the result page and PDF report addresses out of the answer
// and writes a copy of the answer to GetTempDir() + "trv.html".
//
// Created suspended; set OnTerminate, then Resume(). When the body has ended (also by an
// exception) OnTerminate runs on the application's main thread while the worker waits for
// it; only then may the result be read. Never touches a widget.
class TWebThread : public QThread
{
    Q_OBJECT
public:
    explicit TWebThread(const std::string &fichero);
    ~TWebThread() override;

    // Completion handler; runs once on the main thread with this worker as argument,
    // unless the main event loop has ended before the worker did.
    std::function<void(TWebThread *)> OnTerminate;
    // When set, the worker deletes itself (deleteLater) once its completion has run.
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
    void Resume() { start(); }

    // The analysis result: empty until the body has run.
    const std::string &Pagina() const { return FPagina; }
    const std::string &UrlResultado() const { return FUrlResultado; }
    const std::string &UrlPDF() const { return FUrlPDF; }
    // Why the body ended early (the exception's message), empty when it did not.
    const std::string &ErrorMessage() const { return FErrorMessage; }

    // Workers whose thread has started and not yet ended; the program's end does not wait.
    static int RunningCount();

protected:
    void run() override;

private:
    void Execute();
    static void ParsePage(const std::string &page, std::string &urlResultado,
                          std::string &urlPDF, std::string &paginaReescrita);

    std::unique_ptr<THttpClient> FHTTP;
    std::unique_ptr<TMultipartBody> FStream;
    std::string FFichero;
    std::string FPagina;
    std::string FUrlResultado;
    std::string FUrlPDF;
    std::string FErrorMessage;
    bool FFreeOnTerminate = false;
};
