// SPDX-License-Identifier: MIT
// The program as a whole, run as a person runs it: closed while an analysis still waits
// for the service, it ends at once, without a crash or a message, and never shows the
// result. Keys reach it through the X server (xdotool).
#include "AppTestSupport.h"
#include "UTScriptedHttpServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <string>

using namespace AppTest;

namespace {

// Runs xdotool and returns its output, trimmed; `ok` tells whether it succeeded.
QString XDoTool(const QStringList &arguments, bool *ok = nullptr, bool warn = true)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral("xdotool"), arguments);
    const bool done = tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit
        && tool.exitCode() == 0;
    if (!done && warn)
        qWarning("xdotool %s: exit %d", qPrintable(arguments.join(' ')), tool.exitCode());
    if (ok)
        *ok = done;
    return done ? QString::fromUtf8(tool.readAllStandardOutput()).trimmed() : QString();
}

// The first visible window of that caption, if there is one now.
QString WindowNamedNow(const QString &caption)
{
    bool ok = false;
    const QString ids = XDoTool({"search", "--onlyvisible", "--name",
                                 QStringLiteral("^%1$").arg(QRegularExpression::escape(caption))},
                                &ok, false);
    return ok ? ids.split(QLatin1Char('\n')).value(0) : QString();
}

// The first visible window of that caption, waiting for it. Searched afresh each time rather
// than with xdotool's --sync, which fails (BadWindow) when a window it is looking at goes away
// meanwhile, as the previous program's windows do.
QString WindowNamed(const QString &caption)
{
    QString window;
    WaitUntil(
        [&] {
            window = WindowNamedNow(caption);
            return !window.isEmpty();
        },
        60000);
    return window;
}

// Gives the window the keyboard (there is no window manager to do it) and types the key.
bool PressKey(const QString &window, const QString &key)
{
    // A window that has only just been mapped may refuse the focus for a moment.
    bool ok = false;
    WaitUntil(
        [&] {
            XDoTool({"windowfocus", "--sync", window}, &ok);
            return ok;
        },
        3000);
    if (ok)
        XDoTool({"key", key}, &ok);
    return ok;
}

// Ends the program if a failed check left it running.
struct TKillOnExit
{
    QProcess &program;
    ~TKillOnExit()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
};

} // namespace

class TstTorvelcalcProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed (scripts/setup-deps installs it)");
    }

    void ClosingEndsTheProgram_data()
    {
        QTest::addColumn<bool>("analysisRunning");
        QTest::newRow("while an analysis waits for the service") << true;
        QTest::newRow("with nothing running") << false;
    }
    void ClosingEndsTheProgram()
    {
        QFETCH(bool, analysisRunning);
        TScriptedHttpServer server;
        TScriptedAnswer stall;
        stall.After = TScriptedAnswer::TAfter::Stall;
        server.script({stall});
        server.start();

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TORVEL_SERVICE_URL"),
                           QString::fromStdString(server.baseUrl()));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TORVELCALC_EXE),
                      analysisRunning ? QStringList {SampleTrack()} : QStringList {});
        QVERIFY(program.waitForStarted(30000));
        const TKillOnExit guard {program};

        const QString window = WindowNamed(QStringLiteral("Calcular Torvel..."));
        QVERIFY2(!window.isEmpty(), "the main window did not come up");
        if (analysisRunning)
            QVERIFY(WaitUntil([&] { return !server.requests().empty(); }));

        // Esc asks the question, Enter answers Yes. A window that has only just come up may
        // not take keys yet: Esc is pressed again only while no question is shown, since
        // Esc in the question answers No.
        QString box;
        // The main window's X window is replaced once while the web view sets itself up,
        // so it is looked up afresh for every try.
        for (int attempt = 0; attempt < 10 && box.isEmpty(); ++attempt) {
            PressKey(WindowNamed(QStringLiteral("Calcular Torvel...")), QStringLiteral("Escape"));
            WaitUntil(
                [&] {
                    box = WindowNamedNow(QStringLiteral("Confirm"));
                    return !box.isEmpty();
                },
                5000);
        }
        QVERIFY2(!box.isEmpty(), "the close question did not come up");
        QVERIFY(PressKey(box, QStringLiteral("Return")));

        // The worker still waits for the stalled service; the program does not.
        QVERIFY2(program.waitForFinished(60000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(!errors.contains("QThread: Destroyed"), errors.constData());
        QVERIFY2(!errors.contains("ERROR: AddressSanitizer"), errors.constData());
        if (analysisRunning)
            QCOMPARE(server.requests().size(), std::size_t(1));
    }
};

TORVEL_APP_TEST_MAIN(TstTorvelcalcProcess)
#include "tst_torvelcalc_process.moc"
