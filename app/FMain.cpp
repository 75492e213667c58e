// SPDX-License-Identifier: MIT
#include "FMain.h"

#include "FAbout.h"
#include "UConstantes.h"
#include "UFileNamePart.h"
#include "UMessageBoxes.h"
#include "UTBevelPanel.h"
#include "UTHintTracker.h"
#include "UTWebThread.h"
#include "UWindows1252.h"

#include <QAction>
#include <QBitmap>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMovie>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

const QSize kStartSize(808, 753);
const QPoint kStartPosition(288, 162);
const QSize kMinimumSize(650, 600);

QIcon ToolBarPicture(int index)
{
    return QIcon(QStringLiteral(":/images/ilmain-%1.png").arg(index));
}

} // namespace

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Calcular Torvel..."));
    setWindowIcon(QIcon(QStringLiteral(":/images/torvelcalc.png")));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // The tool bar is always there: no menu to hide it.
    setContextMenuPolicy(Qt::NoContextMenu);

    // The main menu holds no items; an empty menu bar takes no room, as on Windows.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    MainMenu1->hide();

    // Actions of alMain.
    struct TActionDef
    {
        QAction **field;
        const char *name;
        QString caption;
        QString hint;
        int picture;
        QKeySequence shortcut;
    };
    const TActionDef actions[] = {
        {&ActionAbrirRuta, "ActionAbrirRuta", QStringLiteral("&Abrir una ruta"),
         QStringLiteral("CTRL+O  -  Abrir un fichero de ruta"), 0,
         QKeySequence(Qt::CTRL | Qt::Key_O)},
        {&ActionGuardarFichero, "ActionGuardarFichero", QStringLiteral("Guardar fichero en disco"),
         QStringLiteral("CTRL+S  -  Guardar copia del fichero en disco"), 4,
         QKeySequence(Qt::CTRL | Qt::Key_S)},
        {&ActionImprimir, "ActionImprimir", QStringLiteral("Imprimir fichero"),
         QStringLiteral("CRL+P  -  Imprimir el fichero"), 5, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {&ActionIrWebAutor, "ActionIrWebAutor", QStringLiteral("ActionIrWebAutor"),
         QStringLiteral("Ir a la web del autor"), 3, QKeySequence()},
        {&ActionCerrar, "ActionCerrar", QStringLiteral("ActionCerrar"),
         QStringLiteral("ESC  -  Cerrar la aplicación"), 6, QKeySequence(Qt::Key_Escape)},
    };
    for (const TActionDef &def : actions) {
        auto *action = new QAction(def.caption, this);
        action->setObjectName(QString::fromLatin1(def.name));
        action->setStatusTip(def.hint);
        action->setIcon(ToolBarPicture(def.picture));
        action->setShortcut(def.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        *def.field = action;
    }
    connect(ActionAbrirRuta, &QAction::triggered, this, [this] { ActionAbrirRutaExecute(); });
    connect(ActionGuardarFichero, &QAction::triggered, this,
            [this] { ActionGuardarFicheroExecute(); });
    connect(ActionImprimir, &QAction::triggered, this, [this] { ActionImprimirExecute(); });
    connect(ActionIrWebAutor, &QAction::triggered, this, [this] { ActionIrWebAutorExecute(); });
    connect(ActionCerrar, &QAction::triggered, this, [this] { ActionCerrarExecute(); });

    // 1. The status bar: panel 0 is the message line, panel 1 is never written.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    FPanel0 = new QLabel(StatusBar1);
    FPanel0->setObjectName(QStringLiteral("StatusBar1Panel0"));
    FPanel0->setFixedWidth(400);
    FPanel1 = new QLabel(StatusBar1);
    FPanel1->setObjectName(QStringLiteral("StatusBar1Panel1"));
    FPanel1->setFixedWidth(50);
    StatusBar1->addWidget(FPanel0);
    StatusBar1->addWidget(FPanel1);
    setStatusBar(StatusBar1);

    // 2. The tool bar: pictures only, buttons not flat, dividers between groups.
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    tbMain->setFloatable(false);
    tbMain->setFixedHeight(29);
    tbMain->setIconSize(QSize(16, 16));
    tbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbMain->layout()->setSpacing(0);
    tbMain->setContentsMargins(0, 0, 0, 0);
    addToolBar(Qt::TopToolBarArea, tbMain);
    const auto addDivider = [this](const char *name) {
        auto *divider = new QFrame(tbMain);
        divider->setObjectName(QString::fromLatin1(name));
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Sunken);
        divider->setFixedSize(8, 22);
        tbMain->addWidget(divider);
    };
    const auto addButton = [this](const char *name, QAction *action) {
        auto *button = new QToolButton(tbMain);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(action);
        button->setFixedSize(23, 22);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFocusPolicy(Qt::NoFocus);
        // Their hints go to the status line only.
        button->installEventFilter(this);
        tbMain->addWidget(button);
        // The tool bar makes its buttons flat as they come in; these have their bevel.
        button->setAutoRaise(false);
        return button;
    };
    addDivider("ToolButton1");
    tbOpen = addButton("tbOpen", ActionAbrirRuta);
    addDivider("ToolButton4");
    addButton("ToolButton3", ActionGuardarFichero);
    addButton("ToolButton6", ActionImprimir);
    addDivider("ToolButton2");
    addButton("ToolButton5", ActionIrWebAutor);
    addDivider("ToolButton7");
    addButton("ToolButton8", ActionCerrar);
    pnlLink = new QLabel(QString::fromStdString(ServiceBaseUrl()), tbMain);
    pnlLink->setObjectName(QStringLiteral("pnlLink"));
    pnlLink->setFixedSize(286, 22);
    pnlLink->setAlignment(Qt::AlignCenter);
    QFont linkFont(QStringLiteral("MS Sans Serif"), 8);
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    pnlLink->setFont(linkFont);
    QPalette linkPalette = pnlLink->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::black);
    pnlLink->setPalette(linkPalette);
    pnlLink->setCursor(Qt::PointingHandCursor);
    THintTracker::SetHint(pnlLink, QStringLiteral("Web de Torvel"));
    tbMain->addWidget(pnlLink);

    // 3. The central panel with the web view and, above it, the busy panel.
    pnlCentral = new QFrame(this);
    pnlCentral->setObjectName(QStringLiteral("pnlCentral"));
    pnlCentral->setFrameShape(QFrame::Panel);
    pnlCentral->setFrameShadow(QFrame::Sunken);
    pnlCentral->setLineWidth(1);
    auto *centralLayout = new QVBoxLayout(pnlCentral);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    wbTorvel = new QWebEngineView(pnlCentral);
    wbTorvel->setObjectName(QStringLiteral("wbTorvel"));
    centralLayout->addWidget(wbTorvel);
    setCentralWidget(pnlCentral);

    pnlAnim = new QFrame(pnlCentral);
    pnlAnim->setObjectName(QStringLiteral("pnlAnim"));
    pnlAnim->setFrameShape(QFrame::NoFrame);
    pnlAnim->setFixedSize(67, 67);
    pnlAnim->setAutoFillBackground(true);
    QPalette animPalette = pnlAnim->palette();
    animPalette.setColor(QPalette::Window, Qt::white);
    pnlAnim->setPalette(animPalette);
    Image1 = new QLabel(pnlAnim);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(1, 1, 65, 65);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FBusyMovie = new QMovie(QStringLiteral(":/images/busy.gif"), QByteArray(), Image1);
    Image1->setMovie(FBusyMovie);
    pnlAnim->hide();
    pnlAnim->raise();
    // The busy picture turns while its panel is visible.
    pnlAnim->installEventFilter(this);

    // 4. The drop panel, floating above the central panel.
    pnlArrastrar = new TBevelPanel(this);
    pnlArrastrar->setObjectName(QStringLiteral("pnlArrastrar"));
    pnlArrastrar->resize(378, 70);
    const QRect inside = pnlArrastrar->contentsRect();
    imgPanelInfo = new QLabel(pnlArrastrar);
    imgPanelInfo->setObjectName(QStringLiteral("imgPanelInfo"));
    imgPanelInfo->setGeometry(inside.left(), inside.top(), 73, 62);
    imgPanelInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPixmap panelInfo(QStringLiteral(":/images/panelinfo.png"));
    if (!panelInfo.isNull()) {
        panelInfo.setMask(panelInfo.createMaskFromColor(Qt::white));
        imgPanelInfo->setPixmap(panelInfo);
    }
    const QString imgHint = QStringLiteral("Arrastre aquí ficheros desde el explorador de Windows");
    imgPanelInfo->setToolTip(imgHint);
    THintTracker::SetHint(imgPanelInfo, imgHint);

    mmPanelInfo = new QPlainTextEdit(pnlArrastrar);
    mmPanelInfo->setObjectName(QStringLiteral("mmPanelInfo"));
    mmPanelInfo->setGeometry(inside.left() + 73, inside.top(), 297, 62);
    mmPanelInfo->setReadOnly(true);
    mmPanelInfo->setFrameShape(QFrame::NoFrame);
    mmPanelInfo->setFocusPolicy(Qt::NoFocus);
    mmPanelInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmPanelInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmPanelInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmPanelInfo->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette memoPalette = mmPanelInfo->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Window));
    mmPanelInfo->setPalette(memoPalette);
    mmPanelInfo->setPlainText(
        QStringLiteral("\nArrastra un Track hasta aquí desde el explorador de Windows \n"
                       "o utiliza el botón de <Abrir ruta> de la barra superior."));
    const QString memoHint = QStringLiteral(
        "Arrastre aquí ficheros desde el explorador de Windows\n(.PLT, .TCX, .GPX, .TRK, .CRS)");
    mmPanelInfo->setToolTip(memoHint);
    THintTracker::SetHint(mmPanelInfo, memoHint);
    pnlArrastrar->raise();

    // The status line follows the pointer; QMainWindow's own status tips must not write it.
    FHintTracker = new THintTracker([this](const QString &hint) { FPanel0->setText(hint); }, this);
    installEventFilter(this);

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &manager) { CommitDataRequest(manager); }, Qt::DirectConnection);
    }

    setMinimumSize(kMinimumSize);
    resize(kStartSize);
    move(kStartPosition);

    FormCreate();
}

TFormMain::~TFormMain() = default;

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::StatusTip)
        return true;
    if (event->type() == QEvent::ToolTip && qobject_cast<QToolButton *>(watched))
        return true;
    if (watched == pnlAnim) {
        if (event->type() == QEvent::Show)
            FBusyMovie->start();
        else if (event->type() == QEvent::Hide)
            FBusyMovie->stop();
        return false;
    }
    if (mmPanelInfo && (watched == mmPanelInfo || watched == mmPanelInfo->viewport()))
        return MmPanelInfoWndProc(event);
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    // The sizes are outer sizes: once a window manager has framed the window, take the
    // frame off the client size.
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() > 0 || frame.height() > 0) {
        setMinimumSize(kMinimumSize - frame);
        resize(kStartSize - frame);
        move(kStartPosition);
    }
    FormShow();
}

void TFormMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    bool canClose = FCloseConfirmed;
    if (!canClose)
        FormCloseQuery(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TFormMain::FormShow()
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return;
    const QString first = arguments.at(1);
    if (!QFileInfo(first).isFile())
        return;
    AnalizarTrack(QFile::encodeName(first).toStdString());
}

void TFormMain::FormResize()
{
    const QRect outer = frameGeometry();
    const int w = outer.width();
    const int h = outer.height();
    pnlArrastrar->move(w / 2 - pnlArrastrar->width() / 2, h / 2 - pnlArrastrar->height() / 2);
    pnlAnim->move(w / 2 - pnlAnim->width() / 2, h / 2 - pnlAnim->height() / 2);
}

void TFormMain::FormCloseQuery(bool &CanClose)
{
    CanClose = false;
    if (!ConfirmYesNo(QStringLiteral("¿Realmente desea cerrar la aplicación?")))
        return;
    // A file that is missing or in use is left behind without a message.
    std::remove((GetTempDir() + "trv.html").c_str());
    if (!FFicheroRes.empty())
        std::remove(FFicheroRes.c_str());
    CanClose = true;
}

void TFormMain::CommitDataRequest(QSessionManager &manager)
{
    if (FCloseConfirmed || !manager.allowsInteraction())
        return;
    bool canClose = false;
    FormCloseQuery(canClose);
    manager.release();
    if (!canClose) {
        manager.cancel();
        return;
    }
    FCloseConfirmed = true;
    QTimer::singleShot(0, this, [this] { close(); });
}

void TFormMain::ActionCerrarExecute()
{
    close();
}

void TFormMain::AnalizarTrack(const std::string &path)
{
    FPanel0->setText(QStringLiteral("Analizando..."));
    pnlArrastrar->hide();
    FFicheroTrack = path;
    wbTorvel->setUrl(QUrl(QStringLiteral("about:blank")));
    pnlAnim->show();

    // The worker frees itself once its completion has run; the window keeps no reference.
    auto *worker = new TWebThread(FFicheroTrack);
    QPointer<TFormMain> window(this);
    worker->OnTerminate = [window](TWebThread *sender) {
        if (window)
            window->WebThreadTerminate(sender);
    };
    worker->SetFreeOnTerminate(true);
    worker->Resume();
}

void TFormMain::WebThreadTerminate(TWebThread *Sender)
{
    // 1. The local copy of the answer. A copy that cannot be written (read-only program
    // folder) is passed over: the run still ends as below.
    const int n = static_cast<int>(QRandomGenerator::global()->bounded(1000));
    FFicheroRes = GetTempDir() + "~res" + std::to_string(n) + ".html";
    {
        std::ofstream copy(FFicheroRes, std::ios::binary | std::ios::trunc);
        copy << Sender->Pagina() << "\r\n";
    }

    // 2.-4.
    pnlAnim->hide();
    const std::string &urlResultado = Sender->UrlResultado();
    if (!urlResultado.empty())
        wbTorvel->setUrl(QUrl(DecodeWindows1252(urlResultado)));
    FUrlPDF = Sender->UrlPDF();

    // 5.-7.
    if (Sender->UrlPDF().empty() && urlResultado.empty()) {
        ShowWarning(QString::fromUtf8(kAnalysisFailureText));
        FPanel0->clear();
        pnlArrastrar->show();
        return;
    }
    FPanel0->setText(QFile::decodeName(QByteArray::fromStdString(FileNamePart(FFicheroTrack))));
}

void TFormMain::ActionIrWebAutorExecute()
{
    // The About window exists only while it is shown, owned by the program, not the window.
    const auto about = std::make_unique<TFormAbout>(nullptr);
    FormAbout = about.get();
    // Declared after the owner, so FormAbout is emptied before the window is freed, also
    // when exec() ends by an exception.
    struct TClearFormAbout
    {
        ~TClearFormAbout() { FormAbout = nullptr; }
    } clear;
    FormAbout->exec();
}
