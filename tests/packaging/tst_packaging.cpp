// SPDX-License-Identifier: MIT
// TorvelCalc installed as a desktop application: `cmake --install` of this build into a
// temporary prefix, the files it holds, the validators' verdicts, and what the desktop's
// own lookup (shared-mime-info, desktop-file-utils, GIO) makes of the installed tree.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Paths relative to the install prefix, shared by the data, content and validator tests.
const char kDesktopFile[] = "share/applications/org.example.TorvelCalc.desktop";
const char kMetainfoFile[] = "share/metainfo/org.example.TorvelCalc.metainfo.xml";
const char kMimeFile[] = "share/mime/packages/torvelcalc.xml";

// An exitCode of -1 means the program did not start, did not finish in time or crashed.
struct TRun
{
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs program to its end, allowing up to 300000 ms (5 minutes). A failed start or a timeout gives
// -1 with QProcess's error text as output. A crash gives -1 with whatever output was read.
TRun run(const QString &program, const QStringList &arguments,
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merged, so the checks on output also see diagnostics written to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    TRun result;
    if (!process.waitForStarted() || !process.waitForFinished(300000)) {
        result.output = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Converts a filesystem path for Qt's process and image calls.
QString q(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// The temporary prefix, installed once for all tests.
class TInstalledTree : public testing::Environment
{
public:
    // Stays empty when mkdtemp fails, and TearDown then removes nothing.
    static fs::path FRoot; // holds prefix/ and the desktop's home folders
    static TRun FInstall;

    static fs::path prefix() { return FRoot / "prefix"; }

    // mkdtemp replaces the XXXXXX in place and creates the directory. If it fails, FInstall keeps
    // exitCode -1, so every test that checks the install fails in its SetUp.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tst_packaging.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        FRoot = pattern;
        // cmake --install of the build tree into prefix(); the command and the build directory are
        // string macros from the build.
        FInstall = run(QStringLiteral(TORVEL_CMAKE_COMMAND),
                       {QStringLiteral("--install"), QStringLiteral(TORVEL_BINARY_DIR),
                        QStringLiteral("--prefix"), q(prefix())});
    }
    // Removes the whole tree, home folders and written tracks included; errors are ignored.
    void TearDown() override
    {
        std::error_code ignored;
        if (!FRoot.empty())
            fs::remove_all(FRoot, ignored);
    }
};
fs::path TInstalledTree::FRoot;
TRun TInstalledTree::FInstall;

class InstalledTree : public testing::Test
{
protected:
    // Every test that derives from this fails at once when the install failed, and shows the
    // install's output.
    void SetUp() override
    {
        ASSERT_EQ(TInstalledTree::FInstall.exitCode, 0)
            << TInstalledTree::FInstall.output.toStdString();
    }
    static fs::path installed(const std::string &relative)
    {
        return TInstalledTree::prefix() / relative;
    }
    // Empty when the tool is not on PATH. run() then fails to start it and reports -1.
    static QString tool(const char *name)
    {
        return QStandardPaths::findExecutable(QString::fromLatin1(name));
    }
};

// --- The files -----------------------------------------------------------------------

class InstalledProgram : public InstalledTree, public testing::WithParamInterface<const char *>
{
};

// Test names may hold only letters, digits and '_', so each '-' is replaced by '_'.
INSTANTIATE_TEST_SUITE_P(Bin, InstalledProgram,
                         testing::Values("torvelcalc", "torvel-analyze", "torvel-server"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

TEST_P(InstalledProgram, IsAnExecutableInBin)
{
    const std::string built = TORVEL_INSTALLED_PROGRAMS;
    // Wrapping the list and the name in commas matches whole entries only. With
    // "torvelcalc,torvel-server", the text ",torvelcalc,torvel-server," holds ",torvelcalc," but
    // not ",torvel-analyze,".
    ASSERT_NE(("," + built + ",").find(std::string(",") + GetParam() + ","), std::string::npos)
        << GetParam() << " is not a target of this build";
    const fs::path program = installed(std::string("bin/") + GetParam());
    ASSERT_TRUE(fs::is_regular_file(program)) << program;
    // The others-execute bit shows the install set the program's mode, not just copied its bytes.
    EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
}

class InstalledData : public InstalledTree, public testing::WithParamInterface<const char *>
{
};

INSTANTIATE_TEST_SUITE_P(Share, InstalledData,
                         testing::Values(kDesktopFile, kMetainfoFile, kMimeFile,
                                         "share/icons/hicolor/scalable/apps/torvelcalc.svg"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The parameters are paths holding '/' and '.', so the tests are
                             // named by index.
                             return std::to_string(info.index);
                         });

TEST_P(InstalledData, IsThereAndNotEmpty)
{
    const fs::path file = installed(GetParam());
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_GT(fs::file_size(file), 0u);
}

class InstalledIcon : public InstalledTree, public testing::WithParamInterface<int>
{
};

// One test per hicolor size directory.
INSTANTIATE_TEST_SUITE_P(Hicolor, InstalledIcon, testing::Values(16, 22, 24, 32, 48, 64, 128, 256));

TEST_P(InstalledIcon, IsAPngOfItsSize)
{
    const int size = GetParam();
    const fs::path icon = installed("share/icons/hicolor/" + std::to_string(size) + "x"
                                    + std::to_string(size) + "/apps/torvelcalc.png");
    // A file that is missing or unreadable gives a null image.
    const QImage image(q(icon));
    ASSERT_FALSE(image.isNull()) << icon;
    EXPECT_EQ(image.width(), size);
    EXPECT_EQ(image.height(), size);
    EXPECT_TRUE(image.hasAlphaChannel());
}

TEST_F(InstalledTree, DesktopEntryOpensTrackFilesWithTheProgram)
{
    const std::string entry = readFile(installed(kDesktopFile));
    // The newline on each side anchors the whole line, so extra arguments or a suffix on the line
    // make the check fail.
    EXPECT_NE(entry.find("\nExec=torvelcalc %f\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=torvelcalc\n"), std::string::npos);
    // The list must match exactly, order and trailing ';' included.
    EXPECT_NE(entry.find("\nMimeType=application/gpx+xml;application/vnd.garmin.tcx+xml;"
                         "application/x-garmin-crs+xml;application/x-ozi-plt;"
                         "application/x-compegps-trk;application/vnd.ant.fit;"
                         "application/vnd.google-earth.kml+xml;application/vnd.google-earth.kmz;"
                         "application/geo+json;\n"),
              std::string::npos);
    // AppStream finds the program through the desktop entry's name
    EXPECT_NE(readFile(installed(kMetainfoFile))
                  .find("<launchable type=\"desktop-id\">org.example.TorvelCalc.desktop"
                        "</launchable>"),
              std::string::npos);
}

TEST_F(InstalledTree, MetainfoShowsTheScreenshotAndTheRelease)
{
    const std::string metainfo = readFile(installed(kMetainfoFile));
    // Adjacent string literals join: the site-URL macro followed by "demo.png".
    EXPECT_NE(
        metainfo.find("<image type=\"source\" width=\"808\" height=\"753\">" TORVEL_AUTHOR_SITE_URL
                      "demo.png</image>"),
        std::string::npos);
    EXPECT_NE(metainfo.find("<caption>"), std::string::npos);
    // The release entry must carry this build's TORVEL_VERSION.
    EXPECT_NE(metainfo.find("<release version=\"" TORVEL_VERSION "\" date=\"2026-12-16\">"),
              std::string::npos);
    // The screenshot is the tree's own demo picture, of the size it claims.
    const QImage demo(QStringLiteral(TORVEL_SOURCE_DIR "/docs/demo.png"));
    // Ties the width and height the metainfo claims to the real picture.
    EXPECT_EQ(demo.size(), QSize(808, 753));
}

// --- The manual pages ------------------------------------------------------------------

class ManualPage : public InstalledTree, public testing::WithParamInterface<std::string>
{
};

// Splits the comma list. "a,b" gives "a" then "b"; an empty list gives no pages, so the
// parameterised suite has no instances.
std::vector<std::string> builtManualPages()
{
    std::vector<std::string> pages;
    std::string list = TORVEL_MAN_PAGES;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        pages.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return pages;
}

// The same '-' to '_' renaming as for the programs.
INSTANTIATE_TEST_SUITE_P(Section1, ManualPage, testing::ValuesIn(builtManualPages()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

// Every program of the build has its page.
TEST(ManualPages, OnePerProgram)
{
    std::string programs = TORVEL_INSTALLED_PROGRAMS;
    // A plain string comparison, so both lists must also name the programs in the same order.
    EXPECT_EQ(programs, std::string(TORVEL_MAN_PAGES));
}

TEST_P(ManualPage, IsInstalledAndReadsWithoutAWarning)
{
    // Installed pages are gzipped; the groff check below reads the uncompressed source in
    // TORVEL_MAN_DIR instead.
    const fs::path page = installed("share/man/man1/" + GetParam() + ".1.gz");
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    // groff's own check of the roff that scdoc wrote, every warning on.
    const TRun groff = run(tool("groff"),
                           {QStringLiteral("-ww"), QStringLiteral("-z"), QStringLiteral("-man"),
                            QStringLiteral(TORVEL_MAN_DIR "/") + QString::fromStdString(GetParam())
                                + QStringLiteral(".1")});
    EXPECT_EQ(groff.exitCode, 0) << groff.output.toStdString();
    // With -z, groff's formatted output is thrown away, so any text left is a diagnostic.
    EXPECT_TRUE(groff.output.isEmpty()) << groff.output.toStdString();
    // man itself, on the installed page, as `man -l` shows it.
    const TRun man = run(tool("man"),
                         {QStringLiteral("--warnings"), QStringLiteral("-l"),
                          QStringLiteral("-Tutf8"), QStringLiteral("-Z"), q(page)});
    EXPECT_EQ(man.exitCode, 0) << man.output.toStdString();
    // Any mention of "warning", in any case, fails the test, even when man exits with 0.
    EXPECT_FALSE(man.output.contains(QStringLiteral("warning"), Qt::CaseInsensitive))
        << man.output.toStdString();
    // Its NAME line, as mandb and apropos index it.
    const TRun lexgrog = run(tool("lexgrog"), {q(page)});
    EXPECT_EQ(lexgrog.exitCode, 0) << lexgrog.output.toStdString();
    // Example: for "torvel-server", the output must hold `: "torvel-server - `, the page name
    // followed by the separator before its description.
    EXPECT_TRUE(lexgrog.output.contains(QStringLiteral(": \"") + QString::fromStdString(GetParam())
                                        + QStringLiteral(" - ")))
        << lexgrog.output.toStdString();
}

// --- The validators --------------------------------------------------------------------

struct TValidator
{
    // The test name; it must be a valid gtest name.
    const char *name;
    const char *tool;
    // Split on single blanks, each piece becoming its own argument.
    const char *options; // before the file, blank-separated, or nullptr
    const char *file;
};

class Validator : public InstalledTree, public testing::WithParamInterface<TValidator>
{
};

// --no-net keeps appstreamcli from checking URLs over the network, so its verdict depends only on
// the file.
const TValidator kValidators[] = {
    {"DesktopFileValidate", "desktop-file-validate", nullptr, kDesktopFile},
    {"AppstreamcliValidate", "appstreamcli", "validate --pedantic --no-net", kMetainfoFile},
};

INSTANTIATE_TEST_SUITE_P(Tools, Validator, testing::ValuesIn(kValidators),
                         [](const testing::TestParamInfo<TValidator> &info) {
                             return std::string(info.param.name);
                         });

TEST_P(Validator, Accepts)
{
    // Missing validators skip the test. The manual-page tools are required instead: there, a
    // missing tool fails the test.
    const QString program = tool(GetParam().tool);
    if (program.isEmpty())
        GTEST_SKIP() << GetParam().tool << " is not installed";
    QStringList arguments;
    // "validate --pedantic --no-net" becomes three arguments placed before the file.
    if (GetParam().options)
        arguments << QString::fromLatin1(GetParam().options).split(QLatin1Char(' '));
    arguments << q(installed(GetParam().file));
    const TRun result = run(program, arguments);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // The word "error" anywhere fails the test, even with exit code 0.
    EXPECT_FALSE(result.output.contains(QStringLiteral("error"), Qt::CaseInsensitive))
        << result.output.toStdString();
}

// --- The desktop's view of the installed tree --------------------------------------------
// The caches that the Debian package's triggers build (update-mime-database,
// update-desktop-database) are built here in the prefix, and GIO, the desktop's file and
// application lookup, is asked with only this prefix and the system added to its paths.

class Desktop : public InstalledTree
{
protected:
    void SetUp() override
    {
        InstalledTree::SetUp();
        // An ASSERT in the base SetUp returns only from that function, so its failure has to be
        // checked here.
        if (HasFatalFailure())
            return;
        for (const char *needed : {"gio", "update-mime-database", "update-desktop-database"})
            if (tool(needed).isEmpty())
                GTEST_SKIP() << needed << " is not installed";
        // Shared by every Desktop test in the process, so the caches are built once. If a build
        // fails, the flag stays false and the next test tries again.
        static bool cachesBuilt = false;
        if (!cachesBuilt) {
            const TRun mime = run(tool("update-mime-database"), {q(installed("share/mime"))});
            ASSERT_EQ(mime.exitCode, 0) << mime.output.toStdString();
            const TRun apps
                = run(tool("update-desktop-database"), {q(installed("share/applications"))});
            ASSERT_EQ(apps.exitCode, 0) << apps.output.toStdString();
            cachesBuilt = true;
        }
        // Empty user data and config folders, named by XDG_DATA_HOME and XDG_CONFIG_HOME below,
        // keep the user's own file-type choices out of GIO's answers.
        fs::create_directories(TInstalledTree::FRoot / "home");
        fs::create_directories(TInstalledTree::FRoot / "config");
        fs::create_directories(TInstalledTree::FRoot / "tracks");
    }

    // The user's environment with the prefix installed; extraPath goes first on PATH.
    static QProcessEnvironment environment(const fs::path &extraPath = {})
    {
        // Example: environment(standIn) gives PATH "standIn:prefix/bin:" followed by the user's
        // PATH. XDG_DATA_DIRS is limited to the prefix and /usr/share.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   q(TInstalledTree::prefix() / "share") + QStringLiteral(":/usr/share"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), q(TInstalledTree::FRoot / "home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), q(TInstalledTree::FRoot / "config"));
        QString path = q(TInstalledTree::prefix() / "bin") + QLatin1Char(':')
            + env.value(QStringLiteral("PATH"));
        if (!extraPath.empty())
            path = q(extraPath) + QLatin1Char(':') + path;
        env.insert(QStringLiteral("PATH"), path);
        return env;
    }

    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when this returns. An existing file of that name is overwritten.
    static fs::path track(const std::string &name, const std::string &content)
    {
        fs::path file = TInstalledTree::FRoot / "tracks" / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
};

struct TTrackType
{
    const char *name;
    const char *file;
    const char *content;
    const char *type;
};

class TrackType : public Desktop, public testing::WithParamInterface<TTrackType>
{
};

// The ByName entries hold only "x", so the extension alone must decide the type. The ByContent
// entries have no extension, so the content alone must decide.
const TTrackType kTrackTypes[] = {
    {"GpxByName", "vuelta.gpx", "x", "application/gpx+xml"},
    {"TcxByName", "vuelta.tcx", "x", "application/vnd.garmin.tcx+xml"},
    {"CrsByName", "curso.crs", "x", "application/x-garmin-crs+xml"},
    {"PltByName", "vuelta.plt", "x", "application/x-ozi-plt"},
    {"TrkByName", "vuelta.trk", "x", "application/x-compegps-trk"},
    {"Gpx11ByContent", "ruta-gpx11",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"x\"\n"
     "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
     "  xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>a</name></trk></gpx>\n",
     "application/gpx+xml"},
    {"Gpx10ByContent", "ruta-gpx10",
     "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
     "</gpx>\n",
     "application/gpx+xml"},
    {"TcxByContent", "ruta-tcx",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TrainingCenterDatabase "
     "xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">"
     "<Courses/></TrainingCenterDatabase>\n",
     "application/vnd.garmin.tcx+xml"},
    {"PltByContent", "ruta-plt",
     "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n",
     "application/x-ozi-plt"},
    {"FitByName", "paseo.fit", "x", "application/vnd.ant.fit"},
    {"FitByContent", "paseo-fit", "\x0e\x20\x8b\x52\x10\x01\x01\x01.FIT\x01\x01",
     "application/vnd.ant.fit"},
    {"OtherXmlStaysXml", "otro", "<?xml version=\"1.0\"?>\n<kml></kml>\n", "application/xml"},
};

INSTANTIATE_TEST_SUITE_P(Files, TrackType, testing::ValuesIn(kTrackTypes),
                         [](const testing::TestParamInfo<TTrackType> &info) {
                             return std::string(info.param.name);
                         });

TEST_P(TrackType, IsRecognised)
{
    // Each run writes its file under FRoot/tracks before asking GIO about it.
    const fs::path file = track(GetParam().file, GetParam().content);
    const TRun info = run(tool("gio"),
                          {QStringLiteral("info"), QStringLiteral("-a"),
                           QStringLiteral("standard::content-type"), q(file)},
                          environment());
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    // The trailing newline makes the match exact, so a longer type that starts with the expected
    // one does not pass.
    EXPECT_TRUE(info.output.contains(QStringLiteral("standard::content-type: ")
                                     + QString::fromLatin1(GetParam().type) + QLatin1Char('\n')))
        << info.output.toStdString();
}

class DefaultApplication : public Desktop, public testing::WithParamInterface<const char *>
{
};

INSTANTIATE_TEST_SUITE_P(Types, DefaultApplication,
                         testing::Values("application/gpx+xml", "application/vnd.garmin.tcx+xml",
                                         "application/x-garmin-crs+xml", "application/x-ozi-plt",
                                         "application/x-compegps-trk", "application/vnd.ant.fit",
                                         "application/vnd.google-earth.kml+xml",
                                         "application/vnd.google-earth.kmz",
                                         "application/geo+json"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::to_string(info.index);
                         });

TEST_P(DefaultApplication, IsTorvelCalc)
{
    // gio mime with only a type prints its handlers, default first, in the test's environment.
    const TRun mime = run(tool("gio"), {QStringLiteral("mime"), QString::fromLatin1(GetParam())},
                          environment());
    ASSERT_EQ(mime.exitCode, 0) << mime.output.toStdString();
    // Only a line ending in the installed desktop entry's id passes.
    EXPECT_TRUE(mime.output.contains(QStringLiteral(": org.example.TorvelCalc.desktop\n")))
        << mime.output.toStdString();
}

// Opening a track as the file manager does starts the program with the file's path as its
// first and only argument. A stand-in earlier on PATH takes the program's place and notes
// its arguments, so no window opens here.
TEST_F(Desktop, OpeningATrackStartsTheProgramWithItsPath)
{
    const fs::path standIn = TInstalledTree::FRoot / "stand-in";
    fs::create_directories(standIn);
    const fs::path noted = TInstalledTree::FRoot / "arguments.txt";
    // The script writes to a .part file and then renames it, so the polling below never sees a
    // half-written file.
    std::ofstream(standIn / "torvelcalc")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << noted.string() << ".part'\nmv '"
        << noted.string() << ".part' '" << noted.string() << "'\n";
    // Without the execute bit, the PATH lookup would skip this script and find the installed
    // program.
    fs::permissions(standIn / "torvelcalc", fs::perms::owner_all);
    // A folder and file name with blanks checks that the path reaches the program as one argument.
    fs::create_directories(TInstalledTree::FRoot / "tracks" / "mis rutas");
    const fs::path file = track("mis rutas/vuelta 1.gpx", "<gpx/>\n");

    const TRun open = run(tool("gio"), {QStringLiteral("open"), q(file)}, environment(standIn));
    ASSERT_EQ(open.exitCode, 0) << open.output.toStdString();
    // Waits up to 200 × 50 ms = 10 s for the file to appear.
    for (int i = 0; i < 200 && !fs::exists(noted); ++i)
        QThread::msleep(50); // the program is started on its own, after gio has returned
    ASSERT_TRUE(fs::exists(noted)) << "the program was not started";
    // Exactly one line holding the full path: the program got one argument, with its blanks kept.
    EXPECT_EQ(readFile(noted), file.string() + "\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Runs after QCoreApplication has seen the arguments; gtest removes its own flags from argc
    // and argv.
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new TInstalledTree); // gtest owns it
    // TInstalledTree::SetUp runs once before the first test and TearDown after the last.
    return RUN_ALL_TESTS();
}
