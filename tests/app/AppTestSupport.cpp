// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "PrivateDisplay.h"
#include "UConstantes.h"
#include "UTApplication.h"

#include "UTWebThread.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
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
// Eight slots hold at most seven arguments plus the null that ends the list, as
// SetProgramArguments keeps it. gArgv points into gArgStore's byte arrays, so a push_back that
// reallocates the vector invalidates those pointers and gArgv must be rebuilt after each change.
char *gArgv[8] = {};
std::vector<QByteArray> gArgStore;

} // namespace

// The display and the window manager are set up before the application object exists, because that
// object connects to whatever DISPLAY names when it is built. The application gets only the
// program name, while `exec` gets the real argc and argv so that Qt Test still sees its own
// options. The application lives on this stack frame for the whole run.
int RunTests(int argc, char **argv, const std::function<int(int, char **)> &exec, TDesktop desktop,
             TScreen screen)
{
    const bool ownDisplay = UsePrivateDisplay(screen.Width, screen.Height);
    if (desktop == TDesktop::WindowManager) {
        // A window manager on a shared display would manage every other test's windows too.
        if (!ownDisplay)
            qFatal("no X server of the test's own for the window manager");
        // Filled in by UseWindowManager only when it fails.
        std::string why;
        if (!UseWindowManager(&why, screen.TaskBar))
            qFatal("no window manager: %s", why.c_str());
    } else if (screen.TaskBar > 0) {
        // The bottom strip is kept free only through openbox's configuration, so without openbox
        // nothing would keep it.
        qFatal("a task bar's strip needs the window manager");
    } else if (!ownDisplay) {
        qWarning("no X server of the test's own: sharing DISPLAY %s", std::getenv("DISPLAY"));
    }
    // The last argument 0 keeps any value the caller already exported. Both are set before the
    // application starts, where the web engine reads them.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    // Context sharing has to be chosen before the application object is created.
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
    // Index 0, the program name that RunTests stored, stays. With ten arguments the store holds 11
    // entries, gArgc becomes 7 (the program and the first six arguments), and gArgv[7] is null.
    gArgStore.resize(1);
    for (const QString &argument : arguments)
        gArgStore.push_back(QFile::encodeName(argument));
    gArgc = static_cast<int>(std::min<std::size_t>(gArgStore.size(), 7));
    for (int i = 0; i < gArgc; ++i)
        gArgv[i] = gArgStore[static_cast<std::size_t>(i)].data();
    gArgv[gArgc] = nullptr;
}

// The window is returned even when exposure or activation timed out; those cases only warn.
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

// `done` is checked before the clock, so a condition that already holds returns true at once. Each
// round handles events for up to 20 ms, then sleeps 5 ms.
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

bool WaitForAnalysesToEnd()
{
    // Uses WaitUntil's default timeout of 60 s.
    return WaitUntil([] { return TWebThread::RunningCount() == 0; });
}

// Compared with the box's text as it is, "\n" included, so a test needs an exact match.
const QString kFailureWarning = QStringLiteral(
    "Se ha producido un error al analizar el track.\nEs posible que no tenga acceso a "
    "internet o que el fichero de track sea incorrecto.");

// Warns and returns null when nothing has that name; the caller must check the result.
QWidget *Child(QWidget *window, const char *name)
{
    QWidget *child = window->findChild<QWidget *>(QString::fromLatin1(name));
    if (!child)
        qWarning("no child %s", name);
    return child;
}

QAction *Action(QWidget *window, const char *name)
{
    QAction *action = window->findChild<QAction *>(QString::fromLatin1(name));
    if (!action)
        qWarning("no action %s", name);
    return action;
}

// Unlike Child, these finders return null without a warning.
QFrame *DropPanel(QWidget *window)
{
    return window->findChild<QFrame *>(QStringLiteral("pnlArrastrar"));
}

QFrame *BusyPanel(QWidget *window)
{
    return window->findChild<QFrame *>(QStringLiteral("pnlAnim"));
}

QWebEngineView *WebView(QWidget *window)
{
    return window->findChild<QWebEngineView *>(QStringLiteral("wbTorvel"));
}

// toPlainText delivers its result later, from the event loop, so the wait spins until the callback
// has stored it.
QString PageText(QWebEngineView *view)
{
    QString text;
    bool done = false;
    view->page()->toPlainText([&](const QString &t) {
        text = t;
        done = true;
    });
    WaitUntil([&] { return done; });
    return text;
}

// Each stage must be accepted before the next is sent. The move must settle on CopyAction, or no
// drop follows and the result is false.
bool DragAndDrop(QWidget *target, const QMimeData *data)
{
    const QPoint pos = target->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted() || move.dropAction() != Qt::CopyAction)
        return false;
    QDropEvent drop(QPointF(pos), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// `data` lives on the stack and is safe to use here because sendEvent delivers each event
// synchronously.
bool DropFiles(QWidget *target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    return DragAndDrop(target, &data);
}

// These object names belong to Qt's own widget-based file dialog; a native dialog has no such
// children, so these return null there.
QLineEdit *NameEdit(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QComboBox *FilterBox(QFileDialog *dialog)
{
    return dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

QPushButton *DialogButton(QFileDialog *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return box ? box->button(which) : nullptr;
}

// A Qt timer of this thread, so it also fires inside the nested loop of a modal window's exec().
TModalScript::TModalScript()
{
    connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
    FTimer.start(10);
}

void TModalScript::Expect(TStep step)
{
    FSteps.push_back(std::move(step));
}

void TModalScript::ExpectMessageBox(QMessageBox::Icon icon, const QString &caption,
                                    const QString &text)
{
    // QVERIFY and QCOMPARE return from this lambda when they fail. The box then stays open until
    // Poll closes it as left open.
    Expect([icon, caption, text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box,
                 qPrintable(QStringLiteral("expected a message box, got ")
                            + QString::fromLatin1(w->metaObject()->className())));
        QCOMPARE(box->icon(), icon);
        QCOMPARE(box->windowTitle(), caption);
        QCOMPARE(box->text(), text);
        for (QAbstractButton *b : box->buttons()) {
            // Buttons are matched by their exact text "OK".
            if (b->text() == QStringLiteral("OK")) {
                b->click();
                return;
            }
        }
        QFAIL("the box has no OK button");
    });
}

// Done() counts steps taken. It does not mean the last window has closed.
bool TModalScript::WaitDone(int timeoutMs)
{
    return WaitUntil([this] { return Done(); }, timeoutMs);
}

bool TModalScript::eventFilter(QObject *watched, QEvent *event)
{
    // Forgetting a hidden window lets the same widget count as a new window, taking the next step,
    // when it is shown again. Returning false passes every event on.
    if (watched == FCurrent && event->type() == QEvent::Hide) {
        FCurrent->removeEventFilter(this);
        FCurrent = nullptr;
    }
    return false;
}

namespace {

QString Describe(QWidget *w)
{
    // For example: QMessageBox "Caption": the text.
    auto *box = qobject_cast<QMessageBox *>(w);
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"")
        + w->windowTitle() + QStringLiteral("\"")
        + (box ? QStringLiteral(": ") + box->text() : QString());
}

void Dismiss(QWidget *w)
{
    // reject() ends a dialog's exec() with Rejected; any other modal widget is closed.
    if (auto *dialog = qobject_cast<QDialog *>(w))
        dialog->reject();
    else
        w->close();
}

} // namespace

void TModalScript::Poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible())
        return;
    // 500 polls at 10 ms keep a half-handled window open for about 5 s before it is closed and
    // recorded.
    if (modal == FCurrent) {
        // A step that failed half way leaves its window open: close it after a while.
        if (++FPollsOpen > 500) {
            FUnexpected << QStringLiteral("left open: ") + Describe(modal);
            Dismiss(modal);
        }
        return;
    }
    // FCurrent is a QPointer: it is null when the previous window has been deleted, and otherwise
    // its filter is removed.
    if (FCurrent)
        FCurrent->removeEventFilter(this);
    FCurrent = modal;
    FPollsOpen = 0;
    modal->installEventFilter(this);
    if (FSteps.empty()) {
        FUnexpected << Describe(modal);
        Dismiss(modal);
        return;
    }
    // The step is popped before it runs. A window that the step opens in turn starts a nested loop
    // in which Poll hands it the next step, not this one.
    TStep step = std::move(FSteps.front());
    FSteps.pop_front();
    step(modal);
}

bool MessageBoxOpen()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
}

TMessageBoxWatch::TMessageBoxWatch(std::function<void(QMessageBox *)> handle)
    : FHandle(std::move(handle))
{
    FTimer.setInterval(20);
    // Stopping at the first visible box means one watch handles exactly one box. FHandled is set
    // before `handle`, which may block while a button press closes the box.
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
    // Both conditions are needed: handling has happened and no box is open, so a second box opened
    // by the first one's button also has to close.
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
    // QFAIL returns from this function only; the caller goes on after the failure is recorded.
    QFAIL(qPrintable(QStringLiteral("no button \"%1\" in the box").arg(text)));
}

QString FocusedControl(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !window->isAncestorOf(focus))
        return QString();
    QWebEngineView *view = WebView(window);
    // Focus inside the view lands on a child widget of its page, so it is reported under the
    // view's own name.
    if (view && view->isAncestorOf(focus))
        return view->objectName();
    return focus->objectName();
}

QLabel *Panel0(QWidget *window)
{
    return window->findChild<QLabel *>(QStringLiteral("StatusBar1Panel0"));
}

void PointAt(QWidget *widget, QPoint local)
{
    // The move reaches the X server asynchronously. The wait for the reported position is bounded
    // at 5 s and its result is ignored.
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
    // A point two pixels inside the primary screen's bottom-right corner.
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
    // A readable empty file may yield a null array; it is turned into an empty, non-null one so
    // that null means only "could not open".
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QString SampleTrack(const QString &name)
{
    // TORVEL_APP_TEST_DATA is a compile-time string define joined to the name.
    return QStringLiteral(TORVEL_APP_TEST_DATA "/") + name;
}

TLocalService::~TLocalService()
{
    // Asks the process to end and kills it after 5 s. The second wait reaps it. The destructor
    // body runs before the members are destroyed, so FData's folder goes only after the process
    // has stopped.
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
    // Port 0 lets the system choose a free port. The server announces it in its first line of
    // output.
    FProcess.start(QStringLiteral(TORVEL_SERVER_EXE),
                   {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                    QStringLiteral("--data"), FData.path()});
    if (!FProcess.waitForStarted(10000))
        return fail(QStringLiteral("torvel-server did not start: ") + FProcess.errorString());
    // Waits for a whole line, since the address may arrive in pieces; each wait is bounded at 30
    // s.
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
    // Has no Content-Length: with HTTP/1.0 the client takes the body to end when the connection
    // closes.
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head><title>Torvel"
           "</title></head><body>"
        + body + "</body></html>\r\n";
}

void UseService(const std::string &baseUrl)
{
    // Overwrites any value already set, as Start does.
    qputenv("TORVEL_SERVICE_URL", QByteArray::fromStdString(baseUrl));
}

} // namespace AppTest
