// SPDX-License-Identifier: MIT
// Track intake of the main window under Xvfb: drops on the drop panel's text box and the
// open dialog, each analysis reaching the local service.
#include "AppTestSupport.h"
#include "FMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include <memory>

using AppTest::DialogButton;
using AppTest::FilterBox;
using AppTest::NameEdit;
using AppTest::TModalScript;

namespace {

// Removes any earlier file first, because QFile::copy refuses to overwrite an existing
// destination; returns whether the copy of the sample track succeeded.
bool WriteSampleGpx(const QString &path)
{
    QFile::remove(path);
    return QFile::copy(AppTest::SampleTrack(), path);
}

// The exact filter strings the open dialog must carry, in order; index 2 (the .plt filter) and
// index 4 (the .crs filter) are picked by position in the tests below.
const QStringList kFiltros = {
    QStringLiteral("Ficheros de rutas (*.gpx *.plt *.trk *.crs *.tcx)"),
    QStringLiteral("Fichero XML eXchange GPS (*.gpx) (*.gpx)"),
    QStringLiteral("Ozi Track File (*.plt) (*.plt)"),
    QStringLiteral("Fichero CompeGPS (*.trk) (*.trk)"),
    QStringLiteral("Garmin Training Center (*.crs) (*.crs)"),
    QStringLiteral("Garmin Training Center (*.tcx) (*.tcx)"),
};
// What the dialog's filter box shows, entry by entry.
const QStringList kFiltrosMostrados = {
    QStringLiteral("Ficheros de rutas"),
    QStringLiteral("Fichero XML eXchange GPS (*.gpx)"),
    QStringLiteral("Ozi Track File (*.plt)"),
    QStringLiteral("Fichero CompeGPS (*.trk)"),
    QStringLiteral("Garmin Training Center (*.crs)"),
    QStringLiteral("Garmin Training Center (*.tcx)"),
};

// QTest::qFail only records the failure and returns, so the result can still be null and every
// caller follows it with QVERIFY(d) to leave the step.
QFileDialog *AsFileDialog(QWidget *w)
{
    auto *d = qobject_cast<QFileDialog *>(w);
    if (d == nullptr)
        QTest::qFail("the open modal window is not a file dialog", __FILE__, __LINE__);
    return d;
}

} // namespace

// The local service is started once for the whole class, while each test function gets a fresh
// folder, track and main window from init() and loses them in cleanup().
class TstIntake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void DropTakesFirstPathWhole_data();
    void DropTakesFirstPathWhole();
    void DropOfMissingFileOrFolderStartsFailingAnalysis_data();
    void DropOfMissingFileOrFolderStartsFailingAnalysis();
    void OnlyTheTextBoxTakesDrops();
    void HiddenPanelTakesNoDrops();
    void NonFileDragPassesToTheTextBox();

    void OpenDialogSettings();
    void OpenTypedNameGetsGpxAndIsAnalysed_data();
    void OpenTypedNameGetsGpxAndIsAnalysed();
    void OpenMissingFileWarnsWithPath();
    void OpenRemembersPathAndFilterButNotACancel();
    void OpenWhileRunningStartsAnother();
    void TypedPathLeavesNoCompletionList();

private:
    // Looks up a widget of the current window by object name, so it is only usable between init()
    // and cleanup().
    QWidget *child(const char *name) const { return AppTest::Child(FWindow.get(), name); }
    QAction *action(const char *name) const { return AppTest::Action(FWindow.get(), name); }
    // Waits for the analysis started last to complete with the result page shown.
    bool waitForResultPage();
    // Waits for a failed analysis: its warning answered, the drop panel back.
    void expectFailureWarning(TModalScript &script);

    // Started in initTestCase() and kept running for every test function.
    std::unique_ptr<AppTest::TLocalService> FService;
    // Recreated for each test, so files written by one test never reach the next.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TFormMain> FWindow;
    QString FTrack; // a valid GPX track in FDir
};

void TstIntake::initTestCase()
{
    FService = std::make_unique<AppTest::TLocalService>();
    QString error;
    QVERIFY2(FService->Start(&error), qPrintable(error));
}

void TstIntake::init()
{
    // The folder must exist before the track is written, and the track before the window is shown,
    // so every test starts with ruta.gpx already in place.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FTrack = FDir->filePath(QStringLiteral("ruta.gpx"));
    QVERIFY(WriteSampleGpx(FTrack));
    FWindow = AppTest::ShowMainWindow();
}

void TstIntake::cleanup()
{
    // Waits for running analyses before the window goes, and destroys the window before the folder
    // that holds its tracks.
    AppTest::WaitForAnalysesToEnd();
    FWindow.reset();
    FDir.reset();
}

// Polls until the animation panel is hidden and the web view shows the result page, giving up
// after 30 s; a timeout returns false for the caller's QVERIFY.
bool TstIntake::waitForResultPage()
{
    auto *web = FWindow->findChild<QWebEngineView *>(QStringLiteral("wbTorvel"));
    auto *anim = child("pnlAnim");
    return QTest::qWaitFor(
        [&] {
            // Both conditions are needed: the animation alone would also hide after a failure, and
            // the address alone could be that of an earlier result.
            return !anim->isVisible()
                && web->url().toString().contains(QStringLiteral("analizado_ifr.asp?"));
        },
        30000);
}

// Only queues the expected box; the caller must register it before starting the drop and then wait
// with WaitDone.
void TstIntake::expectFailureWarning(TModalScript &script)
{
    script.ExpectMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                            AppTest::kFailureWarning);
}

void TstIntake::DropTakesFirstPathWhole_data()
{
    QTest::addColumn<QStringList>("names"); // relative to the test folder; [0] is analysed
    // The single-file row relies on the ruta.gpx that init() already wrote.
    QTest::newRow("one file") << QStringList {QStringLiteral("ruta.gpx")};
    QTest::newRow("several files, the first one valid") << QStringList {
        QStringLiteral("ruta.gpx"), QStringLiteral("no-existe.gpx"), QStringLiteral(".")};
    // A cut path would name no file: the analysis succeeds only with the whole path.
    const QString deep = QString(QStringLiteral("carpeta-de-rutas-muy-larga-")).repeated(4);
    // Each segment is 27 characters repeated 4 times, 108 in all; three of them joined by two
    // slashes give 326 characters before the file name, and the file name adds a space-filled part
    // and a two-byte ñ.
    const QString longPath = QStringList {deep, deep, deep}.join(QLatin1Char('/'))
        + QStringLiteral("/ruta con espacios y eñe.gpx");
    QTest::newRow("path longer than 260") << QStringList {longPath};
}

void TstIntake::DropTakesFirstPathWhole()
{
    // cleanPath turns the "." entry into the folder itself, e.g. "<dir>/." becomes "<dir>", so the
    // extra entries are a missing file and a directory.
    QFETCH(QStringList, names);
    QStringList paths;
    for (const QString &n : names)
        paths << QDir::cleanPath(FDir->filePath(n));
    // Only the long-path row lacks its file: its nested folders are made first, then the sample
    // track is copied in.
    if (!QFileInfo::exists(paths.first())) {
        QVERIFY(QDir().mkpath(QFileInfo(paths.first()).path()));
        QVERIFY(WriteSampleGpx(paths.first()));
    }
    QVERIFY(paths.first().toUtf8().size() > 0);
    // Asserts that the long row really exceeds 260 bytes once encoded for the file system, so the
    // row tests what its tag says.
    if (QTest::currentDataTag() == QByteArray("path longer than 260"))
        QVERIFY(QFile::encodeName(paths.first()).size() > 260);

    TModalScript script; // no box at all: further files are ignored without a message
    auto *memo = FWindow->findChild<QPlainTextEdit *>(QStringLiteral("mmPanelInfo"));
    // Dropped on the viewport because a QPlainTextEdit receives its drag and drop events there.
    QVERIFY(AppTest::DropFiles(memo->viewport(), paths));
    // QTRY_ because the drop panel may only hide once the event loop has run after the drop.
    QTRY_VERIFY(!child("pnlArrastrar")->isVisible()); // the analysis has started
    QVERIFY(waitForResultPage());
    // Any modal window the script did not expect is listed by Unexpected(), and the list becomes
    // the failure text.
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

void TstIntake::DropOfMissingFileOrFolderStartsFailingAnalysis_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("no-existe.gpx");
    QTest::newRow("folder") << QStringLiteral("carpeta");
    // A "|" separates several dropped paths in one row; only the first, missing one decides the
    // outcome.
    QTest::newRow("missing first, valid second") << QStringLiteral("no-existe.gpx|ruta.gpx");
}

void TstIntake::DropOfMissingFileOrFolderStartsFailingAnalysis()
{
    QFETCH(QString, name);
    // Made in every row so that the "folder" row drops a real directory.
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("carpeta")));
    QStringList paths;
    for (const QString &n : name.split(QLatin1Char('|')))
        paths << FDir->filePath(n);

    TModalScript script;
    expectFailureWarning(script);
    auto *memo = FWindow->findChild<QPlainTextEdit *>(QStringLiteral("mmPanelInfo"));
    QVERIFY(AppTest::DropFiles(memo->viewport(), paths));
    // Returns once the queued warning has appeared and been answered, or false after 30 s.
    QVERIFY(script.WaitDone(30000));
    // After a failure the drop panel comes back and the animation stays hidden.
    QTRY_VERIFY(child("pnlArrastrar")->isVisible());
    QVERIFY(!child("pnlAnim")->isVisible());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

void TstIntake::OnlyTheTextBoxTakesDrops()
{
    // Neither the picture, nor the panel's bevel, nor anything above them takes the drop.
    for (const char *name : {"imgPanelInfo", "pnlArrastrar"}) {
        // Walks from the widget up to the top-level window, so no ancestor may accept drops
        // either.
        for (QWidget *w = child(name); w != nullptr; w = w->parentWidget())
            QVERIFY2(!w->acceptDrops(), qPrintable(w->objectName()));
        // DropFiles returns false when the target refuses the drop.
        QVERIFY2(!AppTest::DropFiles(child(name), {FTrack}), name);
    }
    QVERIFY(!child("wbTorvel")->acceptDrops());
    auto *memo = FWindow->findChild<QPlainTextEdit *>(QStringLiteral("mmPanelInfo"));
    QVERIFY(memo->acceptDrops());
    QVERIFY(memo->viewport()->acceptDrops());
    // The refused drops started nothing.
    QTest::qWait(0);
    QVERIFY(child("pnlArrastrar")->isVisible());
    QVERIFY(!child("pnlAnim")->isVisible());
}

void TstIntake::HiddenPanelTakesNoDrops()
{
    // With the drop panel hidden, a drop on the text box must be refused and must start no
    // analysis.
    child("pnlArrastrar")->hide();
    auto *memo = FWindow->findChild<QPlainTextEdit *>(QStringLiteral("mmPanelInfo"));
    QVERIFY(!AppTest::DropFiles(memo->viewport(), {FTrack}));
    QTest::qWait(0);
    QVERIFY(!child("pnlAnim")->isVisible());
}

void TstIntake::NonFileDragPassesToTheTextBox()
{
    // Text or a web address is not a track: the read-only text box refuses it as usual.
    auto *memo = FWindow->findChild<QPlainTextEdit *>(QStringLiteral("mmPanelInfo"));
    // Kept so the test can show that the refused drags left the read-only text unchanged.
    const QString before = memo->toPlainText();
    QMimeData text;
    text.setText(QStringLiteral("hola"));
    QVERIFY(!AppTest::DragAndDrop(memo->viewport(), &text));
    QMimeData web;
    // A web address is not a local file, so it must be refused like plain text.
    web.setUrls({QUrl(QStringLiteral("http://example.org/ruta.gpx"))});
    QVERIFY(!AppTest::DragAndDrop(memo->viewport(), &web));
    QCOMPARE(memo->toPlainText(), before);
    QVERIFY(!child("pnlAnim")->isVisible());
}

void TstIntake::OpenDialogSettings()
{
    TModalScript script;
    // The step runs when the action's modal dialog opens; it checks the settings and then closes
    // the dialog with Cancel.
    script.Expect([](QWidget *w) {
        QFileDialog *d = AsFileDialog(w);
        QVERIFY(d);
        QCOMPARE(d->objectName(), QStringLiteral("oDialog"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Abrir un fichero de track (*.GPX)"));
        QCOMPARE(d->nameFilters(), kFiltros);
        QCOMPARE(d->defaultSuffix(), QStringLiteral("gpx"));
        QCOMPARE(d->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(d->selectedNameFilter(), kFiltrosMostrados.first()); // Qt 6.4 gives the text
        QComboBox *filters = FilterBox(d);
        QVERIFY(filters);
        QStringList shown;
        for (int i = 0; i < filters->count(); ++i)
            shown << filters->itemText(i);
        QCOMPARE(shown, kFiltrosMostrados);
        QCOMPARE(filters->currentIndex(), 0);
        // Checked first so that a missing Cancel button fails the test instead of dereferencing
        // null.
        QVERIFY(DialogButton(d, QDialogButtonBox::Cancel));
        DialogButton(d, QDialogButtonBox::Cancel)->click();
    });
    // The script closes the dialog, after which Done() confirms that every queued step ran.
    action("ActionAbrirRuta")->trigger();
    QVERIFY(script.Done());
    QVERIFY(child("pnlArrastrar")->isVisible());
    QVERIFY(!child("pnlAnim")->isVisible());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

void TstIntake::OpenTypedNameGetsGpxAndIsAnalysed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressEnter");
    // Typing "ruta" relies on the dialog's default suffix "gpx", which turns the choice into
    // ruta.gpx.
    QTest::newRow("name without extension, Open button") << QStringLiteral("ruta") << false;
    QTest::newRow("full name, Enter") << QStringLiteral("ruta.gpx") << true;
}

void TstIntake::OpenTypedNameGetsGpxAndIsAnalysed()
{
    QFETCH(QString, typed);
    QFETCH(bool, pressEnter);
    TModalScript script;
    QString chosen;
    script.Expect([&](QWidget *w) {
        QFileDialog *d = AsFileDialog(w);
        QVERIFY(d);
        // Points the dialog at the test folder so the bare name resolves to FTrack.
        d->setDirectory(FDir->path());
        QLineEdit *name = NameEdit(d);
        QVERIFY(name);
        // Set rather than typed key by key: the name completer's popup would take Enter.
        name->setText(typed);
        if (pressEnter)
            QTest::keyClick(name, Qt::Key_Return);
        else
            DialogButton(d, QDialogButtonBox::Open)->click();
        // Read after the dialog was accepted; value(0) gives an empty string if nothing was
        // selected, which then fails the comparison.
        chosen = d->selectedFiles().value(0);
    });
    action("ActionAbrirRuta")->trigger();
    QVERIFY(script.Done());
    QCOMPARE(chosen, FTrack);
    // Checked right after the trigger returns, with no wait, because the start must already have
    // happened by then.
    QVERIFY(!child("pnlArrastrar")->isVisible()); // started at once, by the handler itself
    QVERIFY(waitForResultPage());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

void TstIntake::OpenMissingFileWarnsWithPath()
{
    const QString missing = FDir->filePath(QStringLiteral("no-existe.gpx"));
    TModalScript script;
    script.Expect([&](QWidget *w) {
        QFileDialog *d = AsFileDialog(w);
        QVERIFY(d);
        d->setDirectory(FDir->path());
        QTest::keyClicks(NameEdit(d), QStringLiteral("no-existe"));
        QTest::keyClick(NameEdit(d), Qt::Key_Return);
    });
    // The default suffix appears in the message too: typing "no-existe" yields a warning naming
    // "<dir>/no-existe.gpx".
    script.ExpectMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                            QStringLiteral("No existe el fichero de track.\n<%1>").arg(missing));
    action("ActionAbrirRuta")->trigger();
    QVERIFY(script.Done());
    QVERIFY(child("pnlArrastrar")->isVisible()); // no analysis
    QVERIFY(!child("pnlAnim")->isVisible());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

void TstIntake::OpenRemembersPathAndFilterButNotACancel()
{
    const QString missing = FDir->filePath(QStringLiteral("vuelta.plt"));
    TModalScript script;
    script.Expect([&](QWidget *w) {
        QFileDialog *d = AsFileDialog(w);
        QVERIFY(d);
        d->setDirectory(FDir->path());
        // Selects the .plt filter before setting the name, so the dialog reopens with that filter.
        FilterBox(d)->setCurrentIndex(2);
        NameEdit(d)->setText(QStringLiteral("vuelta.plt"));
        DialogButton(d, QDialogButtonBox::Open)->click();
    });
    script.ExpectMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                            QStringLiteral("No existe el fichero de track.\n<%1>").arg(missing));
    // Reopened: the last choice; then changed and cancelled.
    script.Expect([&](QWidget *w) {
        QFileDialog *d = AsFileDialog(w);
        QVERIFY(d);
        QCOMPARE(NameEdit(d)->text(), QStringLiteral("vuelta.plt"));
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(FDir->path()).canonicalPath());
        QCOMPARE(FilterBox(d)->currentIndex(), 2);
        QCOMPARE(d->selectedNameFilter(), kFiltrosMostrados.at(2));
        // These changes are made only to be cancelled; the third opening checks that none of them
        // stuck.
        d->setDirectory(QDir::rootPath());
        FilterBox(d)->setCurrentIndex(4);
        NameEdit(d)->setText(QStringLiteral("otra.crs"));
        DialogButton(d, QDialogButtonBox::Cancel)->click();
    });
    // A cancelled dialog must leave the remembered name, folder and filter as the last accepted
    // choice.
    script.Expect([&](QWidget *w) {
        QFileDialog *d = AsFileDialog(w);
        QVERIFY(d);
        QCOMPARE(NameEdit(d)->text(), QStringLiteral("vuelta.plt"));
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(FDir->path()).canonicalPath());
        QCOMPARE(FilterBox(d)->currentIndex(), 2);
        DialogButton(d, QDialogButtonBox::Cancel)->click();
    });
    // Each trigger runs one dialog step in order; the first also brings up the queued warning.
    action("ActionAbrirRuta")->trigger();
    action("ActionAbrirRuta")->trigger();
    action("ActionAbrirRuta")->trigger();
    QVERIFY(script.Done());
    QVERIFY(!child("pnlAnim")->isVisible());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

void TstIntake::OpenWhileRunningStartsAnother()
{
    // The second analysis starts while the first still runs; both reach the service and
    // each shows its own result page when it completes.
    const QString first = FDir->filePath(QStringLiteral("primera.gpx"));
    QVERIFY(WriteSampleGpx(first));
    {
        // Appending bytes makes this track differ from FTrack, so the two analyses cannot end with
        // the same result page.
        QFile f(first); // other bytes: another analysis, whatever the service keys it by
        QVERIFY(f.open(QIODevice::Append));
        f.write("<!-- primera -->\n");
    }
    auto *web = FWindow->findChild<QWebEngineView *>(QStringLiteral("wbTorvel"));
    QStringList results;
    // Records every result-page address the web view reaches, in order of arrival.
    connect(web, &QWebEngineView::urlChanged, this, [&](const QUrl &url) {
        if (url.toString().contains(QStringLiteral("analizado_ifr.asp?")))
            results << url.toString();
    });
    TModalScript script;
    auto choose = [&](const QString &path) {
        // path is copied into the step because the step runs only after choose() has returned.
        return [&, path](QWidget *w) {
            QFileDialog *d = AsFileDialog(w);
            QVERIFY(d);
            // A full path is typed, so these steps need no setDirectory.
            NameEdit(d)->setText(path);
            DialogButton(d, QDialogButtonBox::Open)->click();
        };
    };
    script.Expect(choose(first));
    script.Expect(choose(FTrack));
    action("ActionAbrirRuta")->trigger();
    // Checked at once: choosing the first file starts its analysis before trigger() returns.
    QVERIFY(child("pnlAnim")->isVisible());
    QVERIFY(!child("pnlArrastrar")->isVisible());
    action("ActionAbrirRuta")->trigger(); // the drop panel is hidden: the dialog still works
    QVERIFY(script.Done());
    // Waits up to 60 s for both analyses to reach their result pages.
    QVERIFY(QTest::qWaitFor([&] { return results.size() == 2; }, 60000));
    // Each analysis must have produced its own page.
    QVERIFY(results.at(0) != results.at(1));
    QTRY_VERIFY(!child("pnlAnim")->isVisible());
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

void TstIntake::TypedPathLeavesNoCompletionList()
{
    // A whole path typed key by key through the window system, as a person types it, so
    // that the name field's completion list comes up under the keys; then Enter.
    // Keys for ASCII only: a folder of its own, since the test folder's name holds the
    // program's title.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tst_intake-XXXXXX"));
    // The tracks subfolder makes the typed path span more than one folder level.
    QVERIFY(folder.isValid() && QDir(folder.path()).mkdir(QStringLiteral("tracks")));
    const QString track = folder.filePath(QStringLiteral("tracks/vuelta.gpx"));
    QVERIFY(WriteSampleGpx(track));
    QPointer<QWidget> list;
    TModalScript script;
    script.Expect([&](QWidget *w) {
        QFileDialog *d = AsFileDialog(w);
        QVERIFY(d);
        QLineEdit *name = NameEdit(d);
        QVERIFY(name && name->completer());
        // Keys go to the dialog's window handle and land wherever focus is, so the name field must
        // have focus first.
        QTRY_VERIFY_WITH_TIMEOUT(name->hasFocus(), 30000);
        // Each character is sent as a Latin-1 key with a 30 ms delay; toLatin1 gives 0 for
        // characters outside Latin-1, which is why the path must be ASCII.
        for (const QChar c : track)
            QTest::keyClick(d->windowHandle(), c.toLatin1(), Qt::NoModifier, 30);
        QTRY_VERIFY_WITH_TIMEOUT(name->completer()->popup()->isVisible(), 30000);
        // The QPointer becomes null if the popup is deleted, so the later check can tell a deleted
        // popup from a hidden one.
        list = name->completer()->popup();
        QTest::keyClick(d->windowHandle(), Qt::Key_Return);
    });
    action("ActionAbrirRuta")->trigger();
    QVERIFY(script.Done());
    // The popup must still exist before its visibility is read.
    QVERIFY(list);
    QVERIFY(!child("pnlArrastrar")->isVisible()); // the analysis has started
    QVERIFY(waitForResultPage());
    QVERIFY(!list->isVisible());
    // No popup at all may remain active in the application, not just this one.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);

    // The next Ctrl+O reaches the window and opens the dialog again.
    script.Expect([&](QWidget *w) {
        QFileDialog *d = AsFileDialog(w);
        QVERIFY(d);
        DialogButton(d, QDialogButtonBox::Cancel)->click();
    });
    FWindow->activateWindow(); // no window manager gives the focus back
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
    // Ctrl+O is sent through the window system to the main window, so it must reach the action's
    // shortcut like a real key press.
    QTest::keyClick(FWindow->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    // WaitDone because the dialog opens only from event processing after the key, not inside this
    // call.
    QVERIFY(script.WaitDone(30000));
    QVERIFY2(script.Unexpected().isEmpty(), qPrintable(script.Unexpected().join(", ")));
}

TORVEL_APP_TEST_MAIN(TstIntake)

#include "tst_intake.moc"
