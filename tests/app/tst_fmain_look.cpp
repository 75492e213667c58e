// SPDX-License-Identifier: MIT
// The main window as it starts: its controls, their places and looks, the actions, the
// floating panels' placing at any size, and the status line's automatic hints.
#include "AppTestSupport.h"
#include "UConstantes.h"
#include "UrlRecorder.h"

#include <QAction>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMovie>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWebEngineView>

#include <memory>

using namespace AppTest;

// Checks the main window as it first appears with no window manager: its title, font, child
// controls' sizes, places and stacking, the tool bar's order, the actions, the drop panel's text,
// and which hint or tooltip each control gives. init shows a fresh window before every test slot
// and cleanup destroys it, so a resize, a shown panel or a hover never carries over into the next
// slot. Controls are found by object name through Child. The data-driven slots pair a _data table
// with a slot that fetches one row at a time. The hint and tooltip slots move the pointer and then
// wait with QTRY until Panel0 or the tooltip catches up.
class TstFMainLook : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TFormMain> FWindow;

    // Looks a control up by object name anywhere below the window; on a miss it logs the name and
    // returns nullptr, so the log shows which name was missing.
    template<class T> T *Child(const char *name)
    {
        T *child = FWindow->findChild<T *>(QString::fromLatin1(name));
        if (!child)
            qWarning("no child %s", name);
        return child;
    }

private slots:
    void init()
    {
        // Starts with an empty argument list, so the window opens with no file given.
        SetProgramArguments({});
        ParkPointer();
        FWindow = ShowMainWindow();
    }
    // Destroying the window here means every slot starts from the state that init builds.
    void cleanup() { FWindow.reset(); }

    void StartLook()
    {
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("Calcular Torvel..."));
        QVERIFY(!FWindow->windowIcon().isNull());
        // Without a window manager the frame is empty: outer and inner geometry coincide.
        QCOMPARE(FWindow->frameGeometry(), QRect(288, 162, 808, 753));
        // "MS Sans Serif" 8 points: 11 pixels high at the 96 dots per inch it was made for.
        QCOMPARE(FWindow->font().family(), QStringLiteral("MS Sans Serif"));
        // An 8 point font is 8 × 96 / 72 ≈ 10.7, rounded to 11 pixels.
        QCOMPARE(FWindow->font().pixelSize(), 11);

        auto *drop = Child<QFrame>("pnlArrastrar");
        QCOMPARE(drop->parentWidget(), FWindow.get());
        QVERIFY(drop->isVisible());
        // Centred by integer halves of the outer size: 808/2 − 378/2 = 404 − 189 = 215 across, and
        // 753/2 − 70/2 = 376 − 35 = 341 down.
        QCOMPARE(drop->geometry(), QRect(215, 341, 378, 70));
        auto *busy = Child<QFrame>("pnlAnim");
        QCOMPARE(busy->parentWidget(), Child<QFrame>("pnlCentral"));
        QVERIFY(!busy->isVisible());
        // Same rule with 67 × 67: 404 − 33 = 371 and 376 − 33 = 343, so the busy panel sits just
        // inside the drop panel's area.
        QCOMPARE(busy->geometry(), QRect(371, 343, 67, 67));
        QCOMPARE(busy->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(Child<QLabel>("Image1")->geometry(), QRect(1, 1, 65, 65));
        QVERIFY(Child<QLabel>("Image1")->movie()->isValid());
        // Twelve frames in the animation shown while the busy panel is up.
        QCOMPARE(Child<QLabel>("Image1")->movie()->frameCount(), 12);

        auto *view = Child<QWebEngineView>("wbTorvel");
        QVERIFY(view->url().isEmpty());
        auto *central = Child<QFrame>("pnlCentral");
        QCOMPARE(central->frameWidth(), 1);
        QCOMPARE(central->frameShadow(), QFrame::Sunken);
        // The view fills the central panel exactly, inside its 1-pixel sunken frame.
        QCOMPARE(view->geometry(), central->contentsRect());

        QCOMPARE(Panel0(FWindow.get())->text(), QString());
        QCOMPARE(Panel0(FWindow.get())->width(), 400);
        QCOMPARE(Child<QLabel>("StatusBar1Panel1")->width(), 50);
        QCOMPARE(Child<QStatusBar>("StatusBar1")->height(), 19);
        QCOMPARE(Child<QToolBar>("tbMain")->height(), 29);
        QVERIFY(Child<QMenuBar>("MainMenu1")->actions().isEmpty());
        // Stacking: the drop panel above the central panel, the busy panel above the view.
        const QObjectList &top = FWindow->children();
        // Later siblings are painted on top, so a higher index in the children list means the
        // panel stays visible over the other.
        QVERIFY(top.indexOf(drop) > top.indexOf(central));
        QVERIFY(central->children().indexOf(busy) > central->children().indexOf(view));
    }

    void PanelsFollowTheOuterSize_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("dropAt");
        QTest::addColumn<QPoint>("busyAt");
        // At the start size the places match StartLook's: 215,341 and 371,343.
        QTest::newRow("start size")
            << QSize(808, 753) << QSize(808, 753) << QPoint(215, 341) << QPoint(371, 343);
        QTest::newRow("minimum size")
            << QSize(650, 600) << QSize(650, 600) << QPoint(136, 265) << QPoint(292, 267);
        QTest::newRow("odd sizes halve downwards")
            << QSize(1001, 777) << QSize(1001, 777) << QPoint(311, 353) << QPoint(467, 355);
        QTest::newRow("smaller than the minimum")
            << QSize(300, 200) << QSize(650, 600) << QPoint(136, 265) << QPoint(292, 267);
    }
    void PanelsFollowTheOuterSize()
    {
        QFETCH(QSize, requested);
        QFETCH(QSize, outer);
        QFETCH(QPoint, dropAt);
        QFETCH(QPoint, busyAt);
        FWindow->resize(requested);
        // QTRY because the resize may reach the frame geometry only after events are processed.
        QTRY_COMPARE(FWindow->frameGeometry().size(), outer);
        QCOMPARE(Child<QFrame>("pnlArrastrar")->pos(), dropAt);
        // Hidden, and placed all the same.
        QVERIFY(!Child<QFrame>("pnlAnim")->isVisible());
        QCOMPARE(Child<QFrame>("pnlAnim")->pos(), busyAt);
    }

    void ToolBarInOrder()
    {
        struct TItem
        {
            const char *name;
            QSize size;
            QAction *action;
        };
        // Listed left to right; the 8-wide entries have no action and only separate the buttons.
        const TItem items[] = {
            {"ToolButton1", QSize(8, 22), nullptr},
            {"tbOpen", QSize(23, 22), Child<QAction>("ActionAbrirRuta")},
            {"ToolButton4", QSize(8, 22), nullptr},
            {"ToolButton3", QSize(23, 22), Child<QAction>("ActionGuardarFichero")},
            {"ToolButton6", QSize(23, 22), Child<QAction>("ActionImprimir")},
            {"ToolButton2", QSize(8, 22), nullptr},
            {"ToolButton5", QSize(23, 22), Child<QAction>("ActionIrWebAutor")},
            {"ToolButton7", QSize(8, 22), nullptr},
            {"ToolButton8", QSize(23, 22), Child<QAction>("ActionCerrar")},
            {"pnlLink", QSize(286, 22), nullptr},
        };
        auto *bar = Child<QToolBar>("tbMain");
        // Right edge of the previous item; −1 lets the first item sit at x 0.
        int right = -1;
        for (const TItem &item : items) {
            auto *widget = Child<QWidget>(item.name);
            QVERIFY2(widget, item.name);
            QCOMPARE(widget->parentWidget(), bar);
            QCOMPARE(widget->size(), item.size);
            // Each item must start at or after the previous one's right edge, which checks both
            // the order and that no two items overlap.
            QVERIFY2(widget->x() >= right, item.name);
            right = widget->x() + widget->width();
            // Only entries with an action are checked as tool buttons bound to that action.
            if (item.action) {
                auto *button = qobject_cast<QToolButton *>(widget);
                QVERIFY(button);
                QCOMPARE(button->defaultAction(), item.action);
                QVERIFY(!button->autoRaise());
                QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            }
        }
        auto *link = Child<QLabel>("pnlLink");
        QCOMPARE(link->text(), QString::fromStdString(ServiceBaseUrl()));
        QVERIFY(link->font().bold());
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(link->alignment() & Qt::AlignHCenter);
    }

    void LinkOpensTheServiceSite_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("left click") << Qt::LeftButton << true;
        QTest::newRow("right click") << Qt::RightButton << false;
    }
    void LinkOpensTheServiceSite()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, opens);
        // Keeps each URL the application asks to open in FOpened, so the test sees the request
        // without a browser opening.
        TUrlRecorder recorder;
        QTest::mouseClick(Child<QLabel>("pnlLink"), button);
        // A left click must ask for exactly one URL, the service base; a right click must ask for
        // none.
        if (opens)
            QCOMPARE(recorder.FOpened,
                     QList<QUrl> {QUrl(QString::fromStdString(ServiceBaseUrl()))});
        else
            QVERIFY(recorder.FOpened.isEmpty());
    }

    void Actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("open") << "ActionAbrirRuta"
                              << "&Abrir una ruta"
                              << "CTRL+O  -  Abrir un fichero de ruta" << QKeySequence("Ctrl+O");
        QTest::newRow("save") << "ActionGuardarFichero"
                              << "Guardar fichero en disco"
                              << "CTRL+S  -  Guardar copia del fichero en disco"
                              << QKeySequence("Ctrl+S");
        QTest::newRow("print") << "ActionImprimir"
                               << "Imprimir fichero"
                               << "CRL+P  -  Imprimir el fichero" << QKeySequence("Ctrl+P");
        // For the about and close rows the expected caption is the object name itself.
        QTest::newRow("about") << "ActionIrWebAutor"
                               << "ActionIrWebAutor"
                               << "Ir a la web del autor" << QKeySequence();
        QTest::newRow("close") << "ActionCerrar"
                               << "ActionCerrar"
                               << QString::fromUtf8("ESC  -  Cerrar la aplicación")
                               << QKeySequence(Qt::Key_Escape);
    }
    void Actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QKeySequence, shortcut);
        auto *action = FWindow->findChild<QAction *>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->statusTip(), hint);
        QCOMPARE(action->shortcut(), shortcut);
        // WindowShortcut means the key works anywhere in this window but not when another window
        // has focus.
        QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        QVERIFY(action->isEnabled());
        QVERIFY(!action->icon().isNull());
        // The icon must yield a full 16 × 16 pixmap at tool bar size.
        QCOMPARE(action->icon().pixmap(16, 16).size(), QSize(16, 16));
    }

    void DropPanelContents()
    {
        auto *drop = Child<QFrame>("pnlArrastrar");
        // A 4-pixel border on every side: 378 − 8 = 370 and 70 − 8 = 62.
        QCOMPARE(drop->contentsRect(), QRect(4, 4, 370, 62));
        auto *picture = Child<QLabel>("imgPanelInfo");
        QCOMPARE(picture->geometry(), QRect(4, 4, 73, 62));
        QCOMPARE(picture->pixmap().size(), QSize(64, 64));
        QVERIFY(!picture->pixmap().mask().isNull());
        QCOMPARE(picture->toolTip(),
                 QString::fromUtf8("Arrastre aquí ficheros desde el explorador de Windows"));
        auto *memo = Child<QPlainTextEdit>("mmPanelInfo");
        // The memo starts where the 73-wide picture ends (4 + 73 = 77), and the two widths add up
        // to the 370 of the contents rect.
        QCOMPARE(memo->geometry(), QRect(77, 4, 297, 62));
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->frameShape(), QFrame::NoFrame);
        QCOMPARE(memo->focusPolicy(), Qt::NoFocus);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The base colour matches the panel's, so the read-only memo blends into it like a label.
        QCOMPARE(memo->palette().color(QPalette::Base), memo->palette().color(QPalette::Window));
        // The leading newline and the one inside make three blocks: an empty line, the first
        // sentence and the second, which DropTextFitsItsBox counts.
        QCOMPARE(memo->toPlainText(),
                 QString::fromUtf8("\nArrastra un Track hasta aquí desde el explorador de "
                                   "Windows \no utiliza el botón de <Abrir ruta> de la barra "
                                   "superior."));
        QCOMPARE(memo->toolTip(),
                 QString::fromUtf8("Arrastre aquí ficheros desde el explorador de Windows\n"
                                   "(.PLT, .TCX, .GPX, .TRK, .CRS)"));
    }

    void DropTextFitsItsBox()
    {
        // Whatever font stands in for the window's, the text box shows its three lines
        // whole: each on one line of the box, the last one inside the box.
        auto *memo = Child<QPlainTextEdit>("mmPanelInfo");
        QTextDocument *text = memo->document();
        QCOMPARE(text->blockCount(), 3);
        for (QTextBlock line = text->begin(); line.isValid(); line = line.next()) {
            QVERIFY(line.layout());
            // One layout line per block means the block did not wrap; on failure the message gives
            // the font actually used, the text's advance and the width available.
            QVERIFY2(line.layout()->lineCount() == 1,
                     qPrintable(QStringLiteral("wrapped: \"%1\" in %2, %3 of %4 wide")
                                    .arg(line.text(), QFontInfo(memo->font()).family())
                                    .arg(QFontMetrics(memo->font()).horizontalAdvance(line.text()))
                                    .arg(text->textWidth())));
        }
        // The cursor rectangle at the document's end marks where the last line finishes, both
        // downward and across.
        QTextCursor end(text);
        end.movePosition(QTextCursor::End);
        const QRect last = memo->cursorRect(end);
        QVERIFY2(last.bottom() < memo->viewport()->height(),
                 qPrintable(QStringLiteral("last line ends at %1 of %2")
                                .arg(last.bottom())
                                .arg(memo->viewport()->height())));
        QVERIFY(last.right() < memo->viewport()->width());
        // A viewport the full 297 × 62 shows that neither a frame nor a scroll bar takes up room.
        QCOMPARE(memo->viewport()->size(), QSize(297, 62));
    }

    void HintsFollowThePointer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::newRow("open button") << "tbOpen"
                                     << "CTRL+O  -  Abrir un fichero de ruta";
        QTest::newRow("save button") << "ToolButton3"
                                     << "CTRL+S  -  Guardar copia del fichero en disco";
        QTest::newRow("print button") << "ToolButton6"
                                      << "CRL+P  -  Imprimir el fichero";
        QTest::newRow("about button") << "ToolButton5"
                                      << "Ir a la web del autor";
        QTest::newRow("close button")
            << "ToolButton8" << QString::fromUtf8("ESC  -  Cerrar la aplicación");
        QTest::newRow("link") << "pnlLink"
                              << "Web de Torvel";
        QTest::newRow("picture") << "imgPanelInfo"
                                 << QString::fromUtf8(
                                        "Arrastre aquí ficheros desde el explorador de Windows");
        // The text box's two-line hint on the status line's one line, joined by a blank.
        QTest::newRow("text box") << "mmPanelInfo"
                                  << QString::fromUtf8("Arrastre aquí ficheros desde el "
                                                       "explorador de Windows (.PLT, .TCX, "
                                                       ".GPX, .TRK, .CRS)");
        // Pointing at a control with no hint must leave Panel0 empty.
        QTest::newRow("web view has none") << "wbTorvel" << QString();
        QTest::newRow("busy panel has none") << "pnlAnim" << QString();
        QTest::newRow("busy picture has none") << "Image1" << QString();
        QTest::newRow("divider has none") << "ToolButton4" << QString();
        QTest::newRow("status bar has none") << "StatusBar1Panel1" << QString();
    }
    void HintsFollowThePointer()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        // Start from a different hint, so that the target's is a change.
        auto *before = Child<QWidget>(name == QLatin1String("pnlLink") ? "tbOpen" : "pnlLink");
        PointAt(before);
        // Waiting until the first hint is shown ensures the target's hint arrives afterwards as a
        // change of text.
        QTRY_VERIFY(!Panel0(FWindow.get())->text().isEmpty());
        auto *target = FWindow->findChild<QWidget *>(name);
        QVERIFY(target);
        // The busy panel shows only while an analysis runs.
        if (name == QLatin1String("pnlAnim") || name == QLatin1String("Image1")) {
            // The drop panel covers the place where the busy panel sits, so it is hidden before
            // the busy panel is shown and pointed at.
            Child<QWidget>("pnlArrastrar")->hide();
            Child<QWidget>("pnlAnim")->show();
        }
        // The drop panel floats over the middle of the web view.
        if (name == QLatin1String("wbTorvel"))
            PointAt(target, QPoint(20, 20));
        else
            PointAt(target);
        // The hint lands in Panel0, the status line's first label.
        QTRY_COMPARE(Panel0(FWindow.get())->text(), hint);
        // QMainWindow's own status tips never take over the status bar.
        QCOMPARE(Child<QStatusBar>("StatusBar1")->currentMessage(), QString());
        QVERIFY(Panel0(FWindow.get())->isVisible());
    }

    void ProgramTextStaysUntilTheHintChanges()
    {
        auto *view = Child<QWidget>("wbTorvel");
        PointAt(view, QPoint(20, 20));
        // Text the program writes itself, as during an analysis.
        Panel0(FWindow.get())->setText(QStringLiteral("Analizando..."));
        // Still over the web view: the same (empty) hint as last time writes nothing.
        PointAt(view, QPoint(40, 60));
        // Moving within the same control gives the same empty hint, so the program's text is not
        // overwritten.
        QCOMPARE(Panel0(FWindow.get())->text(), QStringLiteral("Analizando..."));
        PointAt(Child<QWidget>("tbOpen"));
        QTRY_COMPARE(Panel0(FWindow.get())->text(),
                     QStringLiteral("CTRL+O  -  Abrir un fichero de ruta"));
        PointAt(view, QPoint(20, 20));
        // Coming back from tbOpen makes the empty hint a change, so it clears the panel.
        QTRY_COMPARE(Panel0(FWindow.get())->text(), QString());
    }

    void ToolTipsOnlyOnTheDropPanel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shows");
        QTest::newRow("tool button") << "tbOpen" << false;
        QTest::newRow("close button") << "ToolButton8" << false;
        QTest::newRow("link") << "pnlLink" << false;
        QTest::newRow("picture") << "imgPanelInfo" << true;
        QTest::newRow("text box") << "mmPanelInfo" << true;
    }
    void ToolTipsOnlyOnTheDropPanel()
    {
        QFETCH(QString, name);
        QFETCH(bool, shows);
        // Hiding a tooltip left by an earlier row, and waiting until it is gone, keeps that
        // tooltip from counting for this row.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        auto *target = FWindow->findChild<QWidget *>(name);
        QVERIFY(target);
        QWidget *receiver = target;
        // A plain text edit receives mouse and help events on its viewport, so the event goes
        // there while the expected text is still the memo's own tooltip.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
            receiver = memo->viewport();
        PointAt(receiver);
        const QPoint local = receiver->rect().center();
        // Sending the tooltip event directly avoids waiting for the hover delay; the position is
        // the receiver's centre in local and in global coordinates.
        QHelpEvent help(QEvent::ToolTip, local, receiver->mapToGlobal(local));
        QApplication::sendEvent(receiver, &help);
        // Controls that show no tooltip must leave none visible after the event.
        if (shows)
            QTRY_COMPARE(QToolTip::text(), target->toolTip());
        else
            QVERIFY(!QToolTip::isVisible());
    }
};

TORVEL_APP_TEST_MAIN(TstFMainLook)
#include "tst_fmain_look.moc"
