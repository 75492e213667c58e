// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "UConstantes.h"
#include "UTApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/prctl.h>

namespace AppTest {

namespace {

// QApplication keeps references to argc and argv and reads them at every call of
// arguments(): these are the ones the tests change.
int gArgc = 0;
char *gArgv[8] = {};
std::vector<QByteArray> gArgStore;

} // namespace

int RunTests(int argc, char **argv, const std::function<int(int, char **)> &exec)
{
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    gArgStore.assign(1, QByteArray(argv[0]));
    gArgv[0] = gArgStore[0].data();
    gArgc = 1;
    TApplication application(gArgc, gArgv);
    // Each test closes windows of its own; the test program goes on.
    application.setQuitOnLastWindowClosed(false);
    return exec(argc, argv);
}

void SetProgramArguments(const QStringList &arguments)
{
    gArgStore.resize(1);
    for (const QString &argument : arguments)
        gArgStore.push_back(QFile::encodeName(argument));
    gArgc = static_cast<int>(std::min<std::size_t>(gArgStore.size(), 7));
    for (int i = 0; i < gArgc; ++i)
        gArgv[i] = gArgStore[static_cast<std::size_t>(i)].data();
    gArgv[gArgc] = nullptr;
}

std::unique_ptr<TFormMain> ShowMainWindow()
{
    auto window = std::make_unique<TFormMain>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the main window was not exposed");
    // Shortcuts act in the active window; without a window manager nobody activates it.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the main window did not become active");
    return window;
}

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return true;
}

bool MessageBoxOpen()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
}

TMessageBoxWatch::TMessageBoxWatch(std::function<void(QMessageBox *)> handle)
    : FHandle(std::move(handle))
{
    FTimer.setInterval(20);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        FTimer.stop();
        FHandled = true;
        FHandle(box);
    });
    FTimer.start();
}

bool TMessageBoxWatch::Wait(int timeoutMs)
{
    return WaitUntil([this] { return FHandled && !MessageBoxOpen(); }, timeoutMs);
}

void PressButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button \"%1\" in the box").arg(text)));
}

QLabel *Panel0(QWidget *window)
{
    return window->findChild<QLabel *>(QStringLiteral("StatusBar1Panel0"));
}

void PointAt(QWidget *widget, QPoint local)
{
    QCursor::setPos(widget->mapToGlobal(local));
    WaitUntil([&] { return QCursor::pos() == widget->mapToGlobal(local); }, 5000);
    // Idle moments come after the pointer's events: let a few pass.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
}

void PointAt(QWidget *widget)
{
    PointAt(widget, widget->rect().center());
}

void ParkPointer()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.bottomRight() - QPoint(2, 2));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
}

QString TempDir()
{
    return QFile::decodeName(QByteArray::fromStdString(GetTempDir()));
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

QString SampleTrack(const QString &name)
{
    return QStringLiteral(TORVEL_APP_TEST_DATA "/") + name;
}

TLocalService::~TLocalService()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

bool TLocalService::Start(QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave the service running (it would hold ctest's pipe).
    FProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    FProcess.start(QStringLiteral(TORVEL_SERVER_EXE),
                   {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                    QStringLiteral("--data"), FData.path()});
    if (!FProcess.waitForStarted(10000))
        return fail(QStringLiteral("torvel-server did not start: ") + FProcess.errorString());
    while (!FProcess.canReadLine()) {
        if (!FProcess.waitForReadyRead(30000))
            return fail(QStringLiteral("torvel-server printed no address"));
    }
    const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:\\d+/)$"))
              .match(line);
    if (!match.hasMatch())
        return fail(QStringLiteral("unexpected first line: ") + line);
    FBaseUrl = match.captured(1);
    qputenv("TORVEL_SERVICE_URL", FBaseUrl.toUtf8());
    return true;
}

std::string HtmlAnswer(const std::string &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head><title>Torvel"
           "</title></head><body>"
        + body + "</body></html>\r\n";
}

void UseService(const std::string &baseUrl)
{
    qputenv("TORVEL_SERVICE_URL", QByteArray::fromStdString(baseUrl));
}

} // namespace AppTest
