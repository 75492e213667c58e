// SPDX-License-Identifier: MIT
#pragma once

#include "FMain.h"

// Shared helpers of the window tests: the test program's start-up, the local Torvel
// service as a child process, waiting for message boxes and conditions, and reading the
// window's status line.

#include <QByteArray>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QWebEngineView;
class QWidget;

// The tests' door into the window: starting an analysis the way the intake does, and the
// fields that only the window sees.
class TFormMainProbe
{
public:
    static void AnalizarTrack(TFormMain &window, const std::string &path)
    {
        window.AnalizarTrack(path);
    }
    static std::string FicheroRes(const TFormMain &window) { return window.FFicheroRes; }
    static std::string UrlPDF(const TFormMain &window) { return window.FUrlPDF; }
    static std::string FicheroTrack(const TFormMain &window) { return window.FFicheroTrack; }
};

namespace AppTest {

// What runs on the test's own X server besides the program.
enum class TDesktop {
    Bare, // nothing: windows have no frame and nobody moves or activates them
    WindowManager, // openbox; the test program ends at once when it cannot be started
};

// The test's own X server's screen, in pixels, and the strip along its bottom edge that a
// task bar keeps free (under the window manager only, which leaves it out of the screen's
// available area).
struct TScreen
{
    int Width = 1600;
    int Height = 1200;
    int TaskBar = 0;
};

// Runs `exec` (the Qt Test run) under the program's own application object (TApplication,
// with the web view's settings) whose command line SetProgramArguments can change.
int RunTests(int argc, char **argv, const std::function<int(int, char **)> &exec,
             TDesktop desktop = TDesktop::Bare, TScreen screen = TScreen());

// What QCoreApplication::arguments() returns from now on (index 0 stays the program).
void SetProgramArguments(const QStringList &arguments);

// A new main window, shown and exposed, as start-up shows it.
std::unique_ptr<TFormMain> ShowMainWindow();

// Processes events until `done` holds or `timeoutMs` has passed; true when it holds.
// The timeout only bounds a failing test, it measures nothing.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 60000);
// Waits until every analysis started so far has ended, its thread included.
bool WaitForAnalysesToEnd();

// The warning of a failed analysis as its box shows it.
extern const QString kFailureWarning;

// The window's parts, found by name.
QWidget *Child(QWidget *window, const char *name);
QAction *Action(QWidget *window, const char *name);
QFrame *DropPanel(QWidget *window); // pnlArrastrar
QFrame *BusyPanel(QWidget *window); // pnlAnim
QWebEngineView *WebView(QWidget *window); // wbTorvel
// The plain text of the page the view shows, once the view has rendered it.
QString PageText(QWebEngineView *view);

// Drops the files at paths onto target as the window system delivers a drop from the file
// manager (enter, move, drop, offered as copy or move); true when the drop was taken.
bool DropFiles(QWidget *target, const QStringList &paths);
// The same with any drag data, such as text or web addresses.
bool DragAndDrop(QWidget *target, const QMimeData *data);

// The parts of a file dialog (Qt's own dialog, as the program shows it) a person uses.
QLineEdit *NameEdit(QFileDialog *dialog);
QComboBox *FilterBox(QFileDialog *dialog);
QPushButton *DialogButton(QFileDialog *dialog, QDialogButtonBox::StandardButton which);

// Watches for the next message box to open and runs `handle` on it from inside the box's
// own modal loop (a box opened by a handler blocks the caller until it is closed, so the
// test acts on it from a timer). `handle` checks the box and presses one of its buttons.
// Other modal windows (the About window) are left alone, unlike TModalScript.
class TMessageBoxWatch : public QObject
{
public:
    explicit TMessageBoxWatch(std::function<void(QMessageBox *)> handle);
    bool Handled() const { return FHandled; }
    // Processes events until the box has been handled and is closed; false on timeout.
    bool Wait(int timeoutMs = 60000);

private:
    std::function<void(QMessageBox *)> FHandle;
    QTimer FTimer;
    bool FHandled = false;
};

// Answers the modal windows (file dialogs, print dialogs, message boxes) that a blocking
// call such as QAction::trigger() opens, one scripted step per window in the order they
// come up, as a person would. A window that comes up with no step left is recorded in
// Unexpected() and closed; one that a step leaves open is closed too, so a failing test
// never hangs in a dialog's loop.
class TModalScript : public QObject
{
public:
    using TStep = std::function<void(QWidget *)>;

    TModalScript();
    void Expect(TStep step);
    // A message box of the program: its icon, caption and text (as Qt shows it, "\n"
    // between lines) are checked and its "OK" button pressed.
    void ExpectMessageBox(QMessageBox::Icon icon, const QString &caption, const QString &text);

    // Every step has run.
    bool Done() const { return FSteps.empty(); }
    bool WaitDone(int timeoutMs = 60000);
    const QStringList &Unexpected() const { return FUnexpected; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Poll();

    QTimer FTimer;
    std::deque<TStep> FSteps;
    QStringList FUnexpected;
    QPointer<QWidget> FCurrent;
    int FPollsOpen = 0;
};

// Presses the box's button with that text as a person would (a mouse click).
void PressButton(QMessageBox *box, const QString &text);
// Is a message box open right now?
bool MessageBoxOpen();

// The name of the window's control that holds the keyboard focus: "wbTorvel" for the web
// view and whatever inside it holds the focus (its page has a widget of its own), empty for
// none.
QString FocusedControl(QWidget *window);

// Panel 0 of the window's status bar.
QLabel *Panel0(QWidget *window);
// Moves the pointer onto the given widget's centre (or a point in it) and lets the status
// line's hint tracking look it up.
void PointAt(QWidget *widget);
void PointAt(QWidget *widget, QPoint local);
// Moves the pointer off every window of the program.
void ParkPointer();

// The program's temporary folder of this test executable (GetTempDir()).
QString TempDir();
// A file's bytes, or a null array when it cannot be read.
QByteArray ReadAll(const QString &path);
// A file's names in a folder, hidden ones included, sorted.
QStringList Entries(const QString &folder);
// A sample track of the tests (tests/app/data).
QString SampleTrack(const QString &name = QStringLiteral("vuelta.gpx"));

// The local Torvel service (torvel-server) on a free port of 127.0.0.1 with its own data
// folder, for as long as the object lives. Start() points TORVEL_SERVICE_URL at it.
class TLocalService
{
public:
    TLocalService() = default;
    ~TLocalService();
    bool Start(QString *error = nullptr);
    QString BaseUrl() const { return FBaseUrl; }

private:
    QTemporaryDir FData;
    QProcess FProcess;
    QString FBaseUrl;
};

// An HTML answer page of the service ("HTTP/1.0 200", closed after it) with that body.
std::string HtmlAnswer(const std::string &body);
// Points TORVEL_SERVICE_URL at a base address.
void UseService(const std::string &baseUrl);

} // namespace AppTest

// main() of a window test: `TestClass` is a Qt Test object, run on the desktop (and screen)
// that the further arguments of RunTests give.
#define TORVEL_APP_TEST_MAIN_ON(TestClass, ...)                                                    \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return AppTest::RunTests(                                                                  \
            argc, argv,                                                                            \
            [](int ac, char **av) {                                                                \
                TestClass test;                                                                    \
                return QTest::qExec(&test, ac, av);                                                \
            },                                                                                     \
            __VA_ARGS__);                                                                          \
    }

// main() of a window test on a bare display.
#define TORVEL_APP_TEST_MAIN(TestClass) TORVEL_APP_TEST_MAIN_ON(TestClass, AppTest::TDesktop::Bare)

// main() of a window test run under a window manager.
#define TORVEL_APP_TEST_MAIN_WM(TestClass)                                                         \
    TORVEL_APP_TEST_MAIN_ON(TestClass, AppTest::TDesktop::WindowManager)

// main() of a window test run under a window manager on a screen of its own size.
#define TORVEL_APP_TEST_MAIN_WM_SCREEN(TestClass, width, height, taskBar)                          \
    TORVEL_APP_TEST_MAIN_ON(TestClass, AppTest::TDesktop::WindowManager,                           \
                            AppTest::TScreen {width, height, taskBar})
