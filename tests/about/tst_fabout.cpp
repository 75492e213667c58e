// SPDX-License-Identifier: MIT
// The About window as a person meets it under Xvfb: its geometry, controls and focus, the
// keys and the close button, what each link hands to the desktop, and what a screen reader
// reads of it over AT-SPI (through QAccessible).
#include "AccessibleTree.h"
#include "FAbout.h"
#include "PrivateDisplay.h"
#include "UConstantes.h"
#include "UrlRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <memory>

// How many pixels of the control as drawn satisfy the test.
template<typename Test> int countPixels(QWidget *control, Test test)
{
    // grab renders the control as currently painted, so counts reflect what appears on screen
    // rather than palette settings alone.
    const QImage image = control->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// init builds a fresh form before each test and cleanup destroys it, so no position, focus or
// visibility carries over. The recorder lives for the whole run.
class TstFAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void Window();
    void ControlGeometry_data();
    void ControlGeometry();
    void Title();
    void TextBlocks_data();
    void TextBlocks();
    void Picture();
    void Links_data();
    void Links();
    void FocusStaysOnCloseButton();
    void Keys_data();
    void Keys();
    void CloseButtonAndCloseBoxClose_data();
    void CloseButtonAndCloseBoxClose();
    void CentredAtEveryShowing();
    void LinkHandsItsTextToTheDesktop_data();
    void LinkHandsItsTextToTheDesktop();
    void PressDraggedOffALinkOpensNothing();
    void ScreenReaderReadsEachControlOnce();

private:
    // Never returns null: a missing control stops the run at once instead of letting a later line
    // dereference null.
    template<typename T> T *child(const char *name) const
    {
        T *found = FForm->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s of type %s", name, T::staticMetaObject.className());
        return found;
    }
    void showForm();

    std::unique_ptr<TFormAbout> FForm;
    // The desktop's browser and mail program while the tests run.
    std::unique_ptr<AppTest::TUrlRecorder> FRecorder;
};

const char kServiceUrl[] = "http://127.0.0.1:8642/";

void TstFAbout::initTestCase()
{
    // Set before init builds the first form. Links and LinkHandsItsTextToTheDesktop both compare
    // against this value.
    qputenv("TORVEL_SERVICE_URL", kServiceUrl);
    // The three schemes cover every link target: the service and site addresses and the mailto
    // link.
    FRecorder = std::make_unique<AppTest::TUrlRecorder>(
        QStringList {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")});
}

void TstFAbout::cleanupTestCase()
{
    FRecorder.reset();
}

void TstFAbout::init()
{
    // Emptied so each test counts only the addresses it caused. LinkHandsItsTextToTheDesktop
    // expects exactly one.
    FRecorder->FOpened.clear();
    // No parent, as Window checks and as the program creates it.
    FForm = std::make_unique<TFormAbout>(nullptr);
}

void TstFAbout::cleanup()
{
    FForm.reset();
}

void TstFAbout::showForm()
{
    // Focus and key tests need an active window. A failed QVERIFY here returns only from this
    // helper, but the failure is still recorded for the calling test.
    FForm->show();
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
}

void TstFAbout::Window()
{
    QCOMPARE(FForm->windowTitle(), QStringLiteral("Acerca de..."));
    // Equal size, minimum and maximum mean the window cannot be resized.
    QCOMPARE(FForm->size(), QSize(514, 320));
    QCOMPARE(FForm->minimumSize(), QSize(514, 320));
    QCOMPARE(FForm->maximumSize(), QSize(514, 320));
    const Qt::WindowFlags flags = FForm->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!FForm->parentWidget()); // owned by the program, not by a window
    QCOMPARE(FForm->backgroundRole(), QPalette::Button);
    QCOMPARE(FForm->font().pixelSize(), 11);
}

void TstFAbout::ControlGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // an empty size: sized to its text

    // Panel1 at 209 wide and Panel2 at 305 wide together fill the 514-pixel window at full height.
    QTest::newRow("Panel1") << "Panel1"
                            << "FormAbout" << QRect(0, 0, 209, 320);
    QTest::newRow("Image1") << "Image1"
                            << "Panel1" << QRect(1, 45, 207, 274);
    QTest::newRow("Panel2") << "Panel2"
                            << "FormAbout" << QRect(209, 0, 305, 320);
    // Label4 and Label5 differ by (3, 2), the shadow offset that Title checks.
    QTest::newRow("Label4") << "Label4"
                            << "Panel2" << QRect(16, 16, 0, 0);
    QTest::newRow("Label5") << "Label5"
                            << "Panel2" << QRect(19, 18, 0, 0);
    QTest::newRow("Memo2") << "Memo2"
                           << "Panel2" << QRect(39, 64, 186, 53);
    QTest::newRow("Label3") << "Label3"
                            << "Panel2" << QRect(90, 120, 0, 0);
    QTest::newRow("Memo1") << "Memo1"
                           << "Panel2" << QRect(73, 168, 162, 62);
    QTest::newRow("Label2") << "Label2"
                            << "Panel2" << QRect(88, 228, 0, 0);
    QTest::newRow("Label1") << "Label1"
                            << "Panel2" << QRect(97, 247, 0, 0);
    QTest::newRow("btnCerrar") << "btnCerrar"
                               << "Panel2" << QRect(200, 280, 75, 25);
}

void TstFAbout::ControlGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    // Controls report visible only after the window has been shown.
    showForm();
    auto *control = FForm->findChild<QWidget *>(name);
    QVERIFY(control);
    // Positions are relative to the parent, so a control on the wrong panel is caught here rather
    // than by its coordinates.
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QVERIFY(control->isVisible());
    // A zero size in the row means only the position is fixed, and the control must take its size
    // hint.
    if (geometry.size().isEmpty()) {
        QCOMPARE(control->pos(), geometry.topLeft());
        QCOMPARE(control->size(), control->sizeHint()); // sized to its text
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
}

void TstFAbout::Title()
{
    auto *shadow = child<QLabel>("Label4");
    auto *title = child<QLabel>("Label5");
    for (QLabel *label : {shadow, title}) {
        QCOMPARE(label->text(), QStringLiteral("Cálculo de Torvel"));
        QCOMPARE(label->font().pixelSize(), 24);
    }
    // the text lies over its shadow, 3 pixels right of it and 2 below
    QCOMPARE(title->pos() - shadow->pos(), QPoint(3, 2));
    // Later siblings paint over earlier ones, so the title must come after its shadow.
    const QObjectList siblings = title->parentWidget()->children();
    QVERIFY(siblings.indexOf(title) > siblings.indexOf(shadow));
    // Only the shadow fills its background; the title is transparent, so the shadow shows through
    // beside its glyphs.
    QVERIFY(shadow->autoFillBackground());
    QVERIFY(!title->autoFillBackground());
    QCOMPARE(title->palette().color(QPalette::WindowText),
             FForm->palette().color(QPalette::WindowText));
    QVERIFY(shadow->palette().color(QPalette::WindowText)
            != title->palette().color(QPalette::WindowText));
    // as drawn: the shadow in its grey, the title in the window-text colour
    const QColor shadowColour = shadow->palette().color(QPalette::WindowText);
    // Exact colour matches only, so antialiased edges do not count. More than 50 pixels shows the
    // glyphs were really drawn in that colour.
    QVERIFY(countPixels(shadow, [&](QColor c) { return c == shadowColour; }) > 50);
    const QColor textColour = FForm->palette().color(QPalette::WindowText);
    QVERIFY(countPixels(title, [&](QColor c) { return c == textColour; }) > 50);
}

void TstFAbout::TextBlocks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QStringList>("fixedLines"); // null entries: the wording is ours

    // Memo2 must have an empty second line and a fixed fourth; lines one and three need only be
    // non-empty. Memo1 fixes lines one and two.
    QTest::newRow("Memo2") << "Memo2" << true << int(Qt::AlignRight)
                           << QStringList {QString(), QStringLiteral(""), QString(),
                                           QStringLiteral("Cálculo de Torvel desde:")};
    QTest::newRow("Memo1") << "Memo1" << false << int(Qt::AlignLeft)
                           << QStringList {QStringLiteral("TorvelCalc - Aplicación gratuíta"),
                                           QStringLiteral(""), QString(), QString()};
}

void TstFAbout::TextBlocks()
{
    QFETCH(QString, name);
    QFETCH(bool, italic);
    QFETCH(int, alignment);
    QFETCH(QStringList, fixedLines);
    showForm();
    auto *memo = FForm->findChild<QPlainTextEdit *>(name);
    QVERIFY(memo);
    // Splitting on '\n' turns a trailing line break into a fifth, empty entry, which fails the
    // count of four.
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // QString() and QStringLiteral("") differ here: a null entry accepts any non-empty line,
        // while an empty literal demands an empty line.
        if (!fixedLines[i].isNull())
            QCOMPARE(lines[i], fixedLines[i]);
        else
            QVERIFY2(!lines[i].isEmpty(), qPrintable(QStringLiteral("line %1").arg(i + 1)));
    }
    // Disabled with no focus, the memo can be neither edited nor tabbed to. It is therefore drawn
    // with the Disabled palette group, which is why those colours are checked.
    QVERIFY(!memo->isEnabled());
    QCOMPARE(memo->focusPolicy(), Qt::NoFocus);
    QCOMPARE(memo->frameShape(), QFrame::NoFrame);
    QCOMPARE(memo->font().italic(), italic);
    QCOMPARE(memo->font().pixelSize(), 11);
    QCOMPARE(int(memo->document()->defaultTextOption().alignment()), alignment);
    QCOMPARE(memo->palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::black));
    // The box's base matches the form's button colour, so only its black text stands out.
    QCOMPARE(memo->palette().color(QPalette::Disabled, QPalette::Base),
             FForm->palette().color(QPalette::Button));
    // every line fits in the box: none is cut on the right or pushed out below
    const QFontMetrics metrics(memo->font());
    // Widths are measured with the memo's own font against the viewport, which excludes any frame.
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= memo->viewport()->width(), qPrintable(line));
    // All four lines stacked at the font's line spacing must fit the viewport's height.
    QVERIFY(lines.size() * metrics.lineSpacing() <= memo->viewport()->height());
}

void TstFAbout::Picture()
{
    auto *image = child<QLabel>("Image1");
    // The 256 by 192 source is stretched to the 207 by 274 label, so pixels are sampled from the
    // pixmap, not the drawn label.
    QVERIFY(image->hasScaledContents());
    const QPixmap picture = image->pixmap();
    QCOMPARE(picture.size(), QSize(256, 192));
    // on white, with the five bars from red to green along the bottom
    const QImage pixels = picture.toImage();
    QCOMPARE(QColor(pixels.pixel(250, 5)), QColor(Qt::white));
    // The bar near the left must read red and the one near the right green.
    QVERIFY(qRed(pixels.pixel(45, 165)) > 200 && qGreen(pixels.pixel(45, 165)) < 100);
    QVERIFY(qGreen(pixels.pixel(213, 165)) > 130 && qRed(pixels.pixel(213, 165)) < 100);
    QCOMPARE(child<QFrame>("Panel1")->palette().color(QPalette::Window), QColor(Qt::white));
}

void TstFAbout::Links_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // The label shows the service address without the trailing slash that kServiceUrl has.
    QTest::newRow("Label3 service") << "Label3"
                                    << "http://127.0.0.1:8642";
    QTest::newRow("Label2 author's site") << "Label2" << QString::fromStdString(AuthorSiteUrl());
    QTest::newRow("Label1 author's mail")
        << "Label1" << QString::fromStdString(AuthorMailAddress());
}

void TstFAbout::Links()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto *link = FForm->findChild<QLabel *>(name);
    QVERIFY(link);
    QCOMPARE(link->text(), text);
    QVERIFY(link->font().underline());
    QCOMPARE(link->font().pixelSize(), 11);
    // Blue, underline and the pointing cursor are checked separately, and countPixels confirms the
    // blue is actually painted.
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY2(countPixels(link, [](QColor c) { return c.blue() > 200 && c.red() < 60; }) > 20,
             "the link is not drawn in blue");
    // No link takes focus, leaving btnCerrar the only tab stop.
    QCOMPARE(link->focusPolicy(), Qt::NoFocus);
    // A screen reader reads a link by its text, which it can follow but not focus.
    QAccessibleInterface *read = AppTest::Accessible(link);
    // A screen reader must see a link that is named by its text and offers exactly one action,
    // press.
    QCOMPARE(read->role(), QAccessible::Link);
    QCOMPARE(read->text(QAccessible::Name), text);
    QVERIFY(read->state().linked);
    QVERIFY(!read->state().focusable);
    QVERIFY(read->actionInterface());
    QCOMPARE(read->actionInterface()->actionNames(),
             QStringList {QAccessibleActionInterface::pressAction()});
}

void TstFAbout::FocusStaysOnCloseButton()
{
    showForm();
    auto *close = child<QPushButton>("btnCerrar");
    // QTRY waits, since focus is assigned only after activation events are processed.
    QTRY_COMPARE(QApplication::focusWidget(), close);
    // Tab and Backtab leave focus where it is because btnCerrar is the only focusable control.
    QTest::keyClick(FForm.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), close);
    QTest::keyClick(FForm.get(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), close);
    // The "&" marks C as the access key that Keys presses with Alt.
    QCOMPARE(close->text(), QStringLiteral("&Cerrar"));
    // Neither default nor auto-default, so Enter reaches the button only because it has focus.
    QVERIFY(!close->isDefault());
    QVERIFY(!close->autoDefault());
}

void TstFAbout::Keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");

    // Esc must leave the window open. Enter, keypad Enter (sent with KeypadModifier, as a keypad
    // does) and Space must press the focused button.
    QTest::newRow("Esc: no cancel button") << int(Qt::Key_Escape) << 0 << false;
    QTest::newRow("Enter: the focused button") << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Space: the focused button") << int(Qt::Key_Space) << 0 << true;
    QTest::newRow("Alt+C: its access key") << int(Qt::Key_C) << int(Qt::AltModifier) << true;
}

void TstFAbout::Keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    bool active = false;
    bool closedByKey = false;
    // Typed while the window runs modally, as the main window shows it.
    QTimer::singleShot(0, this, [&] {
        FForm->activateWindow();
        active = QTest::qWaitForWindowActive(FForm.get());
        QWidget *focus = QApplication::focusWidget();
        // Key events go to whichever widget has focus, with the form as fallback when none does.
        QTest::keyClick(focus ? focus : FForm.get(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        // an access key clicks the button as if by the mouse, which takes a moment
        // (a window that must stay open is given a second to show that it does)
        closedByKey = QTest::qWaitFor([&] { return !FForm->isVisible(); }, closes ? 60000 : 1000);
        // Closing here lets exec return, so a failed row never hangs the run.
        if (!closedByKey)
            FForm->close();
    });
    // The timer scheduled above fires inside this modal loop, so the keys arrive while the window
    // runs modally.
    const int result = FForm->exec();
    QVERIFY(active);
    QCOMPARE(closedByKey, closes);
    // Keys, the fallback close and the close button all end exec with Rejected.
    QCOMPARE(result, int(QDialog::Rejected));
}

void TstFAbout::CloseButtonAndCloseBoxClose_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("btnCerrar") << false;
    QTest::newRow("close box") << true;
}

void TstFAbout::CloseButtonAndCloseBoxClose()
{
    QFETCH(bool, closeBox);
    bool stillOpenAfter = true;
    // As in Keys, the timer fires inside exec, so the click and close happen during the modal
    // showing.
    QTimer::singleShot(0, this, [&] {
        if (closeBox)
            FForm->close(); // what the window manager's close box asks for
        else
            QTest::mouseClick(child<QPushButton>("btnCerrar"), Qt::LeftButton);
        // Read immediately after the click, with no wait, so the window must hide synchronously.
        stillOpenAfter = FForm->isVisible();
        if (stillOpenAfter)
            FForm->reject();
    });
    QCOMPARE(FForm->exec(), int(QDialog::Rejected));
    QVERIFY(!stillOpenAfter);
}

void TstFAbout::CentredAtEveryShowing()
{
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    for (int showing = 0; showing < 2; ++showing) {
        showForm();
        // The frame geometry includes the window manager's decorations. A Manhattan offset of at
        // most 2 pixels allows for rounding the centre of odd sizes.
        const QPoint offset = FForm->frameGeometry().center() - desktop.center();
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
        FForm->hide();
        // Moved away while hidden, so the second showing proves the window is re-centred rather
        // than left where it was.
        FForm->move(10, 10); // moved away between showings
    }
}

void TstFAbout::LinkHandsItsTextToTheDesktop_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("byScreenReader"); // the link's action instead of a click

    const QString mail = QString::fromStdString("mailto:" + AuthorMailAddress()
                                                + "?subject=Sobre TorvelCalc... &body=");
    // Each link is tried twice: by mouse click and by the accessible press action a screen reader
    // uses.
    for (const bool byScreenReader : {false, true}) {
        const char *how = byScreenReader ? " (screen reader)" : " (click)";
        // The recorded address carries the trailing slash, even though Label3 shows the address
        // without it.
        QTest::addRow("Label3 opens the service with its /%s", how)
            << "Label3" << kServiceUrl << byScreenReader;
        QTest::addRow("Label2 opens the author's site%s", how)
            << "Label2" << QString::fromStdString(AuthorSiteUrl()) << byScreenReader;
        QTest::addRow("Label1 starts a mail%s", how) << "Label1" << mail << byScreenReader;
    }
}

void TstFAbout::LinkHandsItsTextToTheDesktop()
{
    QFETCH(QString, name);
    QFETCH(QString, opened);
    QFETCH(bool, byScreenReader);
    showForm();
    auto *link = FForm->findChild<QLabel *>(name);
    QVERIFY(link);
    if (byScreenReader)
        AppTest::Accessible(link)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    else
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    // Either way, exactly one valid address must reach the recorder, and the About window stays
    // open.
    QCOMPARE(FRecorder->FOpened.size(), 1);
    QCOMPARE(FRecorder->FOpened.first().toString(), opened);
    QVERIFY(FRecorder->FOpened.first().isValid());
    QVERIFY(FForm->isVisible());
}

void TstFAbout::PressDraggedOffALinkOpensNothing()
{
    showForm();
    auto *link = child<QLabel>("Label2");
    QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    // Release at (-20, -20), outside the label, after pressing at its centre. As with a button,
    // this must open nothing.
    QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    QVERIFY(FRecorder->FOpened.isEmpty());
}

void TstFAbout::ScreenReaderReadsEachControlOnce()
{
    showForm();
    bool consistent = true;
    // The window itself must read as a dialog with the window title as its name.
    QAccessibleInterface *window = AppTest::Accessible(FForm.get());
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Acerca de..."));
    const QList<QAccessibleInterface *> tree = AppTest::AccessibleTree(window, &consistent);
    // AccessibleTree walks from the window and reports through consistent, which must stay true.
    QVERIFY(consistent);
    // Every control but the title's shadow, which only doubles the title on the screen.
    for (const char *name : {"Panel1", "Image1", "Panel2", "Label3", "Memo2", "Memo1", "Label2",
                             "Label1", "Label5", "btnCerrar"})
        QVERIFY2(tree.contains(AppTest::Accessible(child<QWidget>(name))), name);
    // Label4 is left out of the tree yet stays visible, so it is hidden only from the screen
    // reader.
    QVERIFY(!tree.contains(AppTest::Accessible(child<QLabel>("Label4"))));
    QVERIFY(child<QLabel>("Label4")->isVisible());
    QStringList names;
    for (QAccessibleInterface *read : tree) {
        const QString name = read->text(QAccessible::Name);
        names << name;
        // A description equal to the name would be read twice, so named nodes must differ. Empty
        // names are skipped.
        if (!name.isEmpty())
            QVERIFY2(read->text(QAccessible::Description) != name, qPrintable(name));
    }
    // With Label4 out of the tree, the title text is read exactly once, through Label5.
    QCOMPARE(names.count(QStringLiteral("Cálculo de Torvel")), 1);
    QAccessibleInterface *picture = AppTest::Accessible(child<QLabel>("Image1"));
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Gráfico de barras ascendente"));
    // The close button stays the one stop of the keyboard.
    QAccessibleInterface *close = AppTest::Accessible(child<QPushButton>("btnCerrar"));
    QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Cerrar"));
    // Across the whole tree, only the close button is focusable.
    for (QAccessibleInterface *read : tree)
        QCOMPARE(bool(read->state().focusable), read == close);
}

int main(int argc, char **argv)
{
    // Prefers an X display of the test's own; otherwise it warns and shares the DISPLAY of the
    // environment.
    if (!AppTest::UsePrivateDisplay())
        qWarning("no X server of the test's own: sharing DISPLAY %s", std::getenv("DISPLAY"));
    // This attribute must be set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TstFAbout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fabout.moc"
