// SPDX-License-Identifier: MIT
// The main window as a screen reader reads it over AT-SPI, through QAccessible: each tool
// bar button named by what its command does and described by its shortcut, the link, the
// pictures and the drop panel named, no description repeating its name, the tool bar's
// buttons in the Tab order, and the link followed through its action.
#include "AccessibleTree.h"
#include "AppTestSupport.h"
#include "UConstantes.h"
#include "UrlRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QStringList>
#include <QUrl>

#include <memory>

using namespace AppTest;

class TstFMainAccessible : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TFormMain> FWindow;

    QAccessibleInterface *Control(const char *name) const
    {
        QObject *control = FWindow->findChild<QObject *>(QString::fromLatin1(name));
        return control ? Accessible(control) : nullptr;
    }

private slots:
    void init()
    {
        SetProgramArguments({});
        FWindow = ShowMainWindow();
    }
    void cleanup() { FWindow.reset(); }

    void ControlsAsAScreenReaderReadsThem_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("focusable");
        const QString dropHint
            = QString::fromUtf8("Arrastre aquí ficheros desde el explorador de Windows");
        const QString formats = QStringLiteral("(.PLT, .TCX, .GPX, .TRK, .CRS)");
        QTest::newRow("window") << "FormMain" << int(QAccessible::Window) << "Calcular Torvel..."
                                << QString() << false;
        QTest::newRow("open") << "tbOpen" << int(QAccessible::Button) << "Abrir un fichero de ruta"
                              << "Ctrl+O" << true;
        QTest::newRow("save") << "ToolButton3" << int(QAccessible::Button)
                              << "Guardar copia del fichero en disco"
                              << "Ctrl+S" << true;
        // Its hint's shortcut misspelt ("CRL+P"): the description is the action's own.
        QTest::newRow("print") << "ToolButton6" << int(QAccessible::Button) << "Imprimir el fichero"
                               << "Ctrl+P" << true;
        // No shortcut: described by the window it opens.
        QTest::newRow("about") << "ToolButton5" << int(QAccessible::Button)
                               << "Ir a la web del autor"
                               << "Acerca de..." << true;
        QTest::newRow("close") << "ToolButton8" << int(QAccessible::Button)
                               << QString::fromUtf8("Cerrar la aplicación") << "Esc" << true;
        QTest::newRow("divider") << "ToolButton4" << int(QAccessible::Separator) << QString()
                                 << QString() << false;
        QTest::newRow("service link") << "pnlLink" << int(QAccessible::Link) << "Web de Torvel"
                                      << QString::fromStdString(ServiceBaseUrl()) << false;
        QTest::newRow("busy picture")
            << "Image1" << int(QAccessible::Animation) << "Analizando..." << QString() << false;
        QTest::newRow("drop picture")
            << "imgPanelInfo" << int(QAccessible::Graphic) << dropHint << formats << false;
        QTest::newRow("drop text")
            << "mmPanelInfo" << int(QAccessible::EditableText) << dropHint << formats << false;
    }
    void ControlsAsAScreenReaderReadsThem()
    {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, focusable);
        QAccessibleInterface *window = Accessible(FWindow.get());
        QAccessibleInterface *read
            = control == QLatin1String("FormMain") ? window : Control(qPrintable(control));
        QVERIFY(read);
        QCOMPARE(int(read->role()), role);
        QCOMPARE(read->text(QAccessible::Name), name);
        QCOMPARE(read->text(QAccessible::Description), description);
        QCOMPARE(bool(read->state().focusable), focusable);
        if (read != window)
            QVERIFY2(AccessibleTree(window).contains(read), "not found below the window");
    }

    void NoDescriptionRepeatsItsName()
    {
        bool consistent = true;
        const QList<QAccessibleInterface *> tree
            = AccessibleTree(Accessible(FWindow.get()), &consistent);
        QVERIFY(consistent);
        QVERIFY(tree.size() > 20);
        for (QAccessibleInterface *read : tree) {
            const QString name = read->text(QAccessible::Name);
            if (!name.isEmpty())
                QVERIFY2(read->text(QAccessible::Description) != name, qPrintable(name));
        }
    }

    void TabWalksTheToolBar()
    {
        // The focus starts in the web view; Tab goes round the tool bar's buttons and back,
        // Shift+Tab (Backtab with Shift held, as the keyboard sends it) the other way. The
        // drop text and the link are no stops.
        QTRY_COMPARE(FocusedControl(FWindow.get()), QStringLiteral("wbTorvel"));
        const QStringList round {"tbOpen",      "ToolButton3", "ToolButton6",
                                 "ToolButton5", "ToolButton8", "wbTorvel"};
        for (const QString &next : round) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(FocusedControl(FWindow.get()), next);
        }
        for (qsizetype i = round.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_COMPARE(FocusedControl(FWindow.get()), round.at(i));
        }
    }

    void LinkFollowedThroughItsAction()
    {
        TUrlRecorder recorder;
        QAccessibleInterface *link = Control("pnlLink");
        QVERIFY(link && link->actionInterface());
        QVERIFY(link->state().linked);
        const QString press = QAccessibleActionInterface::pressAction();
        QCOMPARE(link->actionInterface()->actionNames(), QStringList {press});
        link->actionInterface()->doAction(press);
        QCOMPARE(recorder.FOpened, QList<QUrl> {QUrl(QString::fromStdString(ServiceBaseUrl()))});
    }
};

TORVEL_APP_TEST_MAIN(TstFMainAccessible)
#include "tst_fmain_accessible.moc"
