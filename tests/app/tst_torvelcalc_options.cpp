// SPDX-License-Identifier: MIT
// torvelcalc's own options: the rule for the first argument, and the program run with
// --help, --version or an unknown option, which answers without opening a window.
#include "UCommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <vector>

// Checks the first-argument rule by calling ReadCommandLine directly, then starts the built
// program and checks what it prints and the exit code it returns.
class TstTorvelcalcOptions : public QObject
{
    Q_OBJECT
private slots:
    // Each row holds the arguments after the program name, the expected kind as an int, and the
    // Option text, which stays empty unless the kind is UnknownOption.
    void FirstArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("option");
        using K = TCommandLine::TKind;
        QTest::newRow("nothing") << QStringList {} << int(K::Run) << QString();
        QTest::newRow("a track") << QStringList {"vuelta.gpx"} << int(K::Run) << QString();
        QTest::newRow("help") << QStringList {"--help"} << int(K::Help) << QString();
        QTest::newRow("version") << QStringList {"--version"} << int(K::Version) << QString();
        // These rows show that only the exact words --help and --version are recognised; other
        // double-dash words, including "--" and "--help=yes", are unknown and reported exactly as
        // typed.
        QTest::newRow("unknown") << QStringList {"--verbose"} << int(K::UnknownOption)
                                 << QStringLiteral("--verbose");
        QTest::newRow("a lone double dash")
            << QStringList {"--"} << int(K::UnknownOption) << QStringLiteral("--");
        QTest::newRow("an option with a value")
            << QStringList {"--help=yes"} << int(K::UnknownOption) << QStringLiteral("--help=yes");
        // A path may begin with a single dash: it is the track.
        QTest::newRow("single dash") << QStringList {"-ruta.gpx"} << int(K::Run) << QString();
        // "-h" is not a short form of help: a single leading dash still makes the argument a path.
        QTest::newRow("short help is a path") << QStringList {"-h"} << int(K::Run) << QString();
        QTest::newRow("a lone dash") << QStringList {"-"} << int(K::Run) << QString();
        QTest::newRow("dashes inside a path")
            << QStringList {"./--raro.gpx"} << int(K::Run) << QString();
        // Only the first argument counts.
        QTest::newRow("help after a track")
            << QStringList {"vuelta.gpx", "--help"} << int(K::Run) << QString();
        QTest::newRow("help before a track")
            << QStringList {"--help", "vuelta.gpx"} << int(K::Help) << QString();
    }
    void FirstArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(QString, option);
        // Slot 0 holds the program name, as a real main receives it, so the arguments under test
        // start at index 1.
        std::vector<QByteArray> bytes {QByteArray("torvelcalc")};
        for (const QString &a : arguments)
            bytes.push_back(a.toUtf8());
        // The pointers are taken from bytes, so bytes must stay alive until ReadCommandLine has
        // returned.
        std::vector<const char *> argv;
        argv.reserve(bytes.size() + 1);
        for (const QByteArray &b : bytes)
            argv.push_back(b.constData());
        // The final null matches argv[argc] being null in a real main; argc below counts only the
        // real entries, not this null.
        argv.push_back(nullptr);
        const TCommandLine line = ReadCommandLine(int(bytes.size()), argv.data());
        QCOMPARE(int(line.Kind), kind);
        QCOMPARE(QString::fromStdString(line.Option), option);
    }

    void ProgramAnswers_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Help prints the usage text on standard output, writes nothing to standard error, and
        // exits with 0.
        QTest::newRow("help") << "--help" << 0 << QString::fromLatin1(UsageText()) << QString();
        QTest::newRow("version") << "--version" << 0
                                 << QStringLiteral("torvelcalc " TORVEL_VERSION "\n") << QString();
        // An unknown option leaves standard output empty, names the option on standard error, and
        // exits with 2.
        QTest::newRow("unknown option")
            << "--bogus" << 2 << QString()
            << QStringLiteral("torvelcalc: unknown option --bogus (torvelcalc --help shows the "
                              "usage)\n");
    }
    void ProgramAnswers()
    {
        QFETCH(QString, argument);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess program;
        // No display: an answer that opened a window would fail to start instead.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TORVELCALC_EXE), {argument});
        // A program that hangs fails here after 60 seconds instead of blocking the test run.
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
        QCOMPARE(program.exitCode(), exitCode);
    }
};

// Runs the slots under a QCoreApplication, so the test process itself needs no display.
QTEST_GUILESS_MAIN(TstTorvelcalcOptions)
#include "tst_torvelcalc_options.moc"
