// SPDX-License-Identifier: MIT
#include "UTWebThread.h"

#include "UConstantes.h"
#include "UParsePage.h"
#include "UTHttpClient.h"
#include "UTMultipartBody.h"
#include "UTrvCopy.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <exception>
#include <stdexcept>
#include <sys/stat.h>

namespace {

std::atomic<int> gRunning {0};

std::string trimControls(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

// Anything that exists and is not a folder counts as a file, as for the track pickers.
bool fileExists(const std::string &path)
{
    struct stat st
    {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

TWebThread::TWebThread(const std::string &fichero)
    : FHTTP(std::make_unique<THttpClient>()), FFichero(fichero)
{
    // Deleting a QThread whose thread still runs aborts the program, so the worker goes
    // only after finished, on the thread that owns it.
    connect(this, &QThread::finished, this, [this] {
        if (FFreeOnTerminate)
            deleteLater();
    });
    // Counted down on the worker's own thread as its very last step, so that a count of 0
    // means no worker can call into the application any more.
    connect(
        this, &QThread::finished, this, [] { --gRunning; }, Qt::DirectConnection);
}

TWebThread::~TWebThread() = default;

int TWebThread::RunningCount()
{
    return gRunning.load();
}

void TWebThread::ParsePage(const std::string &page, std::string &urlResultado, std::string &urlPDF,
                           std::string &paginaReescrita)
{
    ::ParsePage(page, ServiceBaseUrl(), urlResultado, urlPDF, paginaReescrita);
}

void TWebThread::Execute()
{
    const std::string path = trimControls(FFichero);
    std::string answer;
    if (fileExists(path)) {
        FStream = std::make_unique<TMultipartBody>();
        FStream->AddFile("fichero", path, "file");
        answer = FHTTP->Post(ServiceBaseUrl() + "prebabel_e.asp", *FStream);
    }
    std::string urlPDF, rewritten;
    ParsePage(answer, FUrlResultado, urlPDF, rewritten);
    FUrlPDF = urlPDF;
    FPagina = answer;
    WriteTrvCopy(answer, GetTempDir() + "trv.html");
}

void TWebThread::run()
{
    ++gRunning;
    try {
        Execute();
    } catch (const std::exception &e) {
        FErrorMessage = e.what();
        if (FErrorMessage.empty())
            FErrorMessage = "unknown failure";
    } catch (...) {
        FErrorMessage = "unknown failure";
    }
    // The handler runs on the main thread while this one waits, also inside modal loops.
    if (OnTerminate) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [this] { OnTerminate(this); }, Qt::BlockingQueuedConnection);
    }
}
