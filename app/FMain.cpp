// SPDX-License-Identifier: MIT
#include "FMain.h"

#include "FAbout.h"
#include "UAccessibility.h"
#include "UConstantes.h"
#include "UFileNamePart.h"
#include "UFitToScreen.h"
#include "ULinkLabel.h"
#include "UMessageBoxes.h"
#include "UTBevelPanel.h"
#include "UTHintTracker.h"
#include "UTTrackIntake.h"
#include "UTWebThread.h"
#include "UWindowFont.h"
#include "UWindows1252.h"

#include <QAction>
#include <QBitmap>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMargins>
#include <QMenuBar>
#include <QMovie>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QRect>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

namespace {

const QSize kTamanoInicial(808, 753);
const QPoint kPosicionInicial(288, 162);
const QSize kTamanoMinimo(650, 600);

QIcon ImagenDeBarra(int indice)
{
    return QIcon(QStringLiteral(":/images/ilmain-%1.png").arg(indice));
}

// What a command does, from its hint: "CTRL+O  -  Abrir un fichero de ruta" or, without a
// shortcut, "Ir a la web del autor".
QString OrdenDeSugerencia(const QString &sugerencia)
{
    const QString separador = QStringLiteral("  -  ");
    const auto donde = sugerencia.indexOf(separador);
    return donde < 0 ? sugerencia : sugerencia.mid(donde + separador.size());
}

} // namespace

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    CrearVentana();
    CrearAcciones();
    CrearBarraEstado();
    CrearBarraHerramientas();
    CrearPanelCentral();
    CrearPanelArrastrar();
    CrearDialogoGuardar();
    CrearSugerencias();
    ColocarAlInicio();

    FormCreate();
}

TFormMain::~TFormMain() = default;

void TFormMain::CrearVentana()
{
    InstallAccessibleInterfaces();
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Calcular Torvel..."));
    setWindowIcon(QIcon(QStringLiteral(":/images/torvelcalc.png")));
    // The drop panel's text box holds its lines only at the window font's own width.
    setFont(WindowFont("MS Sans Serif", kSmallFontPixels, TFontWidth::MsSansSerif));
    // The tool bar is always there: no menu to hide it.
    setContextMenuPolicy(Qt::NoContextMenu);

    // The main menu holds no items; an empty menu bar takes no room, as on Windows.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    MainMenu1->hide();

    // The session manager's shut-down asks the close question too.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &manager) { CommitDataRequest(manager); }, Qt::DirectConnection);
    }
}

void TFormMain::CrearAcciones()
{
    struct TDefinicion
    {
        QAction **campo;
        const char *nombre;
        QString texto;
        QString sugerencia;
        int imagen;
        QKeySequence atajo;
        void (TFormMain::*manejador)();
    };
    const TDefinicion acciones[] = {
        {&ActionAbrirRuta, "ActionAbrirRuta", QStringLiteral("&Abrir una ruta"),
         QStringLiteral("CTRL+O  -  Abrir un fichero de ruta"), 0,
         QKeySequence(Qt::CTRL | Qt::Key_O), &TFormMain::ActionAbrirRutaExecute},
        {&ActionGuardarFichero, "ActionGuardarFichero", QStringLiteral("Guardar fichero en disco"),
         QStringLiteral("CTRL+S  -  Guardar copia del fichero en disco"), 4,
         QKeySequence(Qt::CTRL | Qt::Key_S), &TFormMain::ActionGuardarFicheroExecute},
        {&ActionImprimir, "ActionImprimir", QStringLiteral("Imprimir fichero"),
         QStringLiteral("CRL+P  -  Imprimir el fichero"), 5, QKeySequence(Qt::CTRL | Qt::Key_P),
         &TFormMain::ActionImprimirExecute},
        {&ActionIrWebAutor, "ActionIrWebAutor", QStringLiteral("ActionIrWebAutor"),
         QStringLiteral("Ir a la web del autor"), 3, QKeySequence(),
         &TFormMain::ActionIrWebAutorExecute},
        {&ActionCerrar, "ActionCerrar", QStringLiteral("ActionCerrar"),
         QStringLiteral("ESC  -  Cerrar la aplicación"), 6, QKeySequence(Qt::Key_Escape),
         &TFormMain::ActionCerrarExecute},
    };
    for (const TDefinicion &definicion : acciones) {
        auto *accion = new QAction(definicion.texto, this);
        accion->setObjectName(QString::fromLatin1(definicion.nombre));
        accion->setStatusTip(definicion.sugerencia);
        accion->setIcon(ImagenDeBarra(definicion.imagen));
        accion->setShortcut(definicion.atajo);
        accion->setShortcutContext(Qt::WindowShortcut);
        addAction(accion);
        connect(accion, &QAction::triggered, this,
                [this, manejador = definicion.manejador] { (this->*manejador)(); });
        *definicion.campo = accion;
    }
}

void TFormMain::CrearBarraEstado()
{
    // Panel 0 is the message line, panel 1 is never written.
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
}

void TFormMain::CrearBarraHerramientas()
{
    // Pictures only, buttons not flat, dividers between the groups.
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
    const auto separador = [this](const char *nombre) {
        auto *linea = new QFrame(tbMain);
        linea->setObjectName(QString::fromLatin1(nombre));
        linea->setFrameShape(QFrame::VLine);
        linea->setFrameShadow(QFrame::Sunken);
        linea->setFixedSize(8, 22);
        tbMain->addWidget(linea);
    };
    const auto boton = [this](const char *nombre, QAction *accion) {
        auto *nuevo = new QToolButton(tbMain);
        nuevo->setObjectName(QString::fromLatin1(nombre));
        nuevo->setDefaultAction(accion);
        nuevo->setFixedSize(23, 22);
        nuevo->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Tab reaches the buttons (Space presses them), so every command, the About window's
        // too, works without a mouse; a click leaves the focus where it was.
        nuevo->setFocusPolicy(Qt::TabFocus);
        // A screen reader names a button by what its command does, and describes it by the
        // command's shortcut (its caption stays the action's).
        nuevo->setAccessibleName(OrdenDeSugerencia(accion->statusTip()));
        nuevo->setAccessibleDescription(accion->shortcut().toString(QKeySequence::NativeText));
        // Their hints go to the status line only.
        nuevo->installEventFilter(this);
        tbMain->addWidget(nuevo);
        // The tool bar makes its buttons flat as they come in; these have their bevel.
        nuevo->setAutoRaise(false);
        return nuevo;
    };
    separador("ToolButton1");
    tbOpen = boton("tbOpen", ActionAbrirRuta);
    separador("ToolButton4");
    boton("ToolButton3", ActionGuardarFichero);
    boton("ToolButton6", ActionImprimir);
    separador("ToolButton2");
    // Despite its hint, the command shows the About window; without a shortcut, the
    // button's description is that window's caption.
    boton("ToolButton5", ActionIrWebAutor)
        ->setAccessibleDescription(QStringLiteral("Acerca de..."));
    separador("ToolButton7");
    boton("ToolButton8", ActionCerrar);

    pnlLink = new TLinkLabel(QString::fromStdString(ServiceBaseUrl()), tbMain);
    pnlLink->setObjectName(QStringLiteral("pnlLink"));
    pnlLink->setFixedSize(286, 22);
    pnlLink->setAlignment(Qt::AlignCenter);
    QFont letraEnlace = WindowFont("MS Sans Serif", kSmallFontPixels, TFontWidth::MsSansSerif);
    letraEnlace.setBold(true);
    letraEnlace.setUnderline(true);
    pnlLink->setFont(letraEnlace);
    QPalette coloresEnlace = pnlLink->palette();
    coloresEnlace.setColor(QPalette::WindowText, Qt::black);
    pnlLink->setPalette(coloresEnlace);
    pnlLink->setCursor(Qt::PointingHandCursor);
    const QString sugerenciaEnlace = QStringLiteral("Web de Torvel");
    THintTracker::SetHint(pnlLink, sugerenciaEnlace);
    // A screen reader reads the link by its hint, and the address shown as its description.
    pnlLink->setAccessibleName(sugerenciaEnlace);
    pnlLink->setAccessibleDescription(pnlLink->text());
    connect(pnlLink, &TLinkLabel::clicked, this, &TFormMain::PnlLinkClick);
    tbMain->addWidget(pnlLink);
}

void TFormMain::CrearPanelCentral()
{
    // The central panel with the web view and, above it, the busy panel.
    pnlCentral = new QFrame(this);
    pnlCentral->setObjectName(QStringLiteral("pnlCentral"));
    pnlCentral->setFrameShape(QFrame::Panel);
    pnlCentral->setFrameShadow(QFrame::Sunken);
    pnlCentral->setLineWidth(1);
    auto *disposicion = new QVBoxLayout(pnlCentral);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(0);
    wbTorvel = new QWebEngineView(pnlCentral);
    wbTorvel->setObjectName(QStringLiteral("wbTorvel"));
    // The web view holds the focus at start, as when it was the only control to take it;
    // the tool bar's buttons come before it in the Tab order.
    wbTorvel->setFocus();
    disposicion->addWidget(wbTorvel);
    setCentralWidget(pnlCentral);
    // The profile is shared by every page of the program: the handler takes its own page's.
    connect(wbTorvel->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            &TFormMain::WbTorvelDownloadRequested);

    pnlAnim = new QFrame(pnlCentral);
    pnlAnim->setObjectName(QStringLiteral("pnlAnim"));
    pnlAnim->setFrameShape(QFrame::NoFrame);
    pnlAnim->setFixedSize(67, 67);
    pnlAnim->setAutoFillBackground(true);
    QPalette fondoBlanco = pnlAnim->palette();
    fondoBlanco.setColor(QPalette::Window, Qt::white);
    pnlAnim->setPalette(fondoBlanco);
    Image1 = new QLabel(pnlAnim);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(1, 1, 65, 65);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FAnimacion = new QMovie(QStringLiteral(":/images/busy.gif"), QByteArray(), Image1);
    Image1->setMovie(FAnimacion);
    // A screen reader names the busy picture by the status line's text while it turns.
    Image1->setAccessibleName(QStringLiteral("Analizando..."));
    pnlAnim->hide();
    pnlAnim->raise();
    // The busy picture turns while its panel is visible.
    pnlAnim->installEventFilter(this);
}

void TFormMain::CrearPanelArrastrar()
{
    // The drop panel, a child of the window floating above the central panel.
    pnlArrastrar = new TBevelPanel(this);
    pnlArrastrar->setObjectName(QStringLiteral("pnlArrastrar"));
    pnlArrastrar->resize(378, 70);
    const QRect interior = pnlArrastrar->contentsRect();
    imgPanelInfo = new QLabel(pnlArrastrar);
    imgPanelInfo->setObjectName(QStringLiteral("imgPanelInfo"));
    imgPanelInfo->setGeometry(interior.left(), interior.top(), 73, 62);
    imgPanelInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPixmap dibujo(QStringLiteral(":/images/panelinfo.png"));
    if (!dibujo.isNull()) {
        dibujo.setMask(dibujo.createMaskFromColor(Qt::white));
        imgPanelInfo->setPixmap(dibujo);
    }
    const QString sugerenciaDibujo
        = QStringLiteral("Arrastre aquí ficheros desde el explorador de Windows");
    imgPanelInfo->setToolTip(sugerenciaDibujo);
    THintTracker::SetHint(imgPanelInfo, sugerenciaDibujo);
    // A screen reader reads the drop panel's picture and text box by their hints: the first
    // line names them and the second, the formats taken, describes them.
    const QString formatos = QStringLiteral("(.PLT, .TCX, .GPX, .TRK, .CRS)");
    imgPanelInfo->setAccessibleName(sugerenciaDibujo);
    imgPanelInfo->setAccessibleDescription(formatos);

    mmPanelInfo = new QPlainTextEdit(pnlArrastrar);
    mmPanelInfo->setObjectName(QStringLiteral("mmPanelInfo"));
    mmPanelInfo->setGeometry(interior.left() + 73, interior.top(), 297, 62);
    mmPanelInfo->setReadOnly(true);
    mmPanelInfo->setFrameShape(QFrame::NoFrame);
    mmPanelInfo->setFocusPolicy(Qt::NoFocus);
    mmPanelInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmPanelInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmPanelInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmPanelInfo->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette coloresTexto = mmPanelInfo->palette();
    coloresTexto.setColor(QPalette::Base, coloresTexto.color(QPalette::Window));
    mmPanelInfo->setPalette(coloresTexto);
    mmPanelInfo->setPlainText(
        QStringLiteral("\nArrastra un Track hasta aquí desde el explorador de Windows \n"
                       "o utiliza el botón de <Abrir ruta> de la barra superior."));
    const QString sugerenciaTexto = sugerenciaDibujo + QLatin1Char('\n') + formatos;
    mmPanelInfo->setToolTip(sugerenciaTexto);
    THintTracker::SetHint(mmPanelInfo, sugerenciaTexto);
    mmPanelInfo->setAccessibleName(sugerenciaDibujo);
    mmPanelInfo->setAccessibleDescription(formatos);
    pnlArrastrar->raise();
}

void TFormMain::CrearSugerencias()
{
    // The status line has one line: a hint of two (the drop text's) is shown joined by a
    // blank, while its tooltip keeps both lines.
    FSugerencias = new THintTracker(
        [this](const QString &sugerencia) {
            FPanel0->setText(QString(sugerencia).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        },
        this);
    // QMainWindow's own status tips must not write the status line (see eventFilter).
    installEventFilter(this);
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager's frame shows in the window's first placing after it has framed
    // the window (its native window may be made anew on the way, for the web view).
    if (watched == this && !FMarcoAjustado
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize
            || event->type() == QEvent::Paint))
        AjustarAlMarco();
    if (watched == this && event->type() == QEvent::StatusTip)
        return true;
    if (event->type() == QEvent::ToolTip && qobject_cast<QToolButton *>(watched))
        return true;
    if (watched == pnlAnim) {
        if (event->type() == QEvent::Show)
            FAnimacion->start();
        else if (event->type() == QEvent::Hide)
            FAnimacion->stop();
        return false;
    }
    if (mmPanelInfo && (watched == mmPanelInfo || watched == mmPanelInfo->viewport()))
        return MmPanelInfoWndProc(event);
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FYaMostrada)
        return;
    FYaMostrada = true;
    // A window manager tells the frame (_NET_FRAME_EXTENTS) only once it has framed the
    // window, after this first showing; eventFilter looks again as the window is placed.
    AjustarAlMarco();
    FormShow();
}

QRect TFormMain::AreaDisponible() const
{
    // The screen that holds the start place, where the window first shows.
    const QScreen *pantalla = QGuiApplication::screenAt(kPosicionInicial);
    if (pantalla == nullptr)
        pantalla = QGuiApplication::primaryScreen();
    return pantalla ? pantalla->availableGeometry() : QRect();
}

void TFormMain::ColocarAlInicio()
{
    // The start geometry where it fits the screen less its panels, otherwise moved and
    // shrunk into it; the minimum no larger than that area, so that the status line can
    // always be seen. Without a frame yet the client size stands for the outer size.
    const QRect area = AreaDisponible();
    const QRect exterior = FitToArea(QRect(kPosicionInicial, kTamanoInicial), area);
    setMinimumSize(MinimumWithin(kTamanoMinimo, area));
    resize(exterior.size());
    move(exterior.topLeft());
    FTamanoPuesto = exterior.size();
}

void TFormMain::AjustarAlMarco()
{
    if (FMarcoAjustado || windowHandle() == nullptr)
        return;
    const QMargins bordes = windowHandle()->frameMargins();
    if (bordes.isNull())
        return; // no frame (yet, or no window manager): the client size is the outer size
    FMarcoAjustado = true;
    // The sizes are outer sizes: the frame comes off the client size. A window the user
    // has already resized keeps its size; at a fractional scaling the size given comes back
    // from the native window rounded, by a pixel at most.
    const QSize marco(bordes.left() + bordes.right(), bordes.top() + bordes.bottom());
    const QRect area = AreaDisponible();
    setMinimumSize(MinimumWithin(kTamanoMinimo, area) - marco);
    const QSize diferencia = size() - FTamanoPuesto;
    if (qAbs(diferencia.width()) <= 1 && qAbs(diferencia.height()) <= 1) {
        const QRect exterior = FitToArea(QRect(kPosicionInicial, kTamanoInicial), area);
        resize(exterior.size() - marco);
        move(exterior.topLeft());
    }
}

void TFormMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    bool canClose = FCierreConfirmado;
    if (!canClose)
        FormCloseQuery(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TFormMain::FormShow()
{
    const QStringList argumentos = QCoreApplication::arguments();
    if (argumentos.size() < 2)
        return;
    const QString &primero = argumentos.at(1);
    if (!QFileInfo(primero).isFile())
        return;
    AnalizarTrack(QFile::encodeName(primero).toStdString());
}

void TFormMain::FormResize()
{
    const QRect exterior = frameGeometry();
    const int w = exterior.width();
    const int h = exterior.height();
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
    if (FCierreConfirmado || !manager.allowsInteraction())
        return;
    bool canClose = false;
    FormCloseQuery(canClose);
    manager.release();
    if (!canClose) {
        manager.cancel();
        return;
    }
    FCierreConfirmado = true;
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
    QPointer<TFormMain> ventana(this);
    worker->OnTerminate = [ventana](TWebThread *sender) {
        if (ventana)
            ventana->WebThreadTerminate(sender);
    };
    worker->SetFreeOnTerminate(true);
    worker->Resume();
}

void TFormMain::WebThreadTerminate(TWebThread *Sender)
{
    // The local copy of the answer, whatever the outcome. A copy that cannot be written
    // (read-only program folder) is passed over: the run still ends as below.
    const int n = static_cast<int>(QRandomGenerator::global()->bounded(1000));
    FFicheroRes = GetTempDir() + "~res" + std::to_string(n) + ".html";
    {
        std::ofstream copia(FFicheroRes, std::ios::binary | std::ios::trunc);
        copia << Sender->Pagina() << "\r\n";
    }

    pnlAnim->hide();
    // An empty address would leave the page as it is: the empty page of the run's start.
    const std::string &urlResultado = Sender->UrlResultado();
    if (!urlResultado.empty())
        wbTorvel->setUrl(QUrl(DecodeWindows1252(urlResultado)));
    FUrlPDF = Sender->UrlPDF();

    // One address is enough for success.
    if (Sender->UrlPDF().empty() && urlResultado.empty()) {
        ShowWarning(QString::fromUtf8(kAnalysisFailureText));
        FPanel0->clear();
        pnlArrastrar->show();
        return;
    }
    FPanel0->setText(QFile::decodeName(QByteArray::fromStdString(FileNamePart(FFicheroTrack))));
}

void TFormMain::FormCreate()
{
    // The text box alone takes dropped files: it and its viewport, where Qt delivers the
    // drag events, hand them to MmPanelInfoWndProc.
    FEntrada = new TTrackIntake(
        mmPanelInfo, [this](const std::string &ruta) { AnalizarTrack(ruta); }, this);
    mmPanelInfo->installEventFilter(this);
    mmPanelInfo->viewport()->installEventFilter(this);
    imgPanelInfo->setAcceptDrops(false);
    pnlArrastrar->setAcceptDrops(false);
    wbTorvel->setAcceptDrops(false);
}

bool TFormMain::MmPanelInfoWndProc(QEvent *Message)
{
    switch (Message->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return FEntrada->TakeDrag(static_cast<QDragMoveEvent *>(Message));
    case QEvent::Drop:
        return WMDropFiles(static_cast<QDropEvent *>(Message));
    default:
        return false; // the text box's own handling
    }
}

bool TFormMain::WMDropFiles(QDropEvent *Message)
{
    return FEntrada->TakeDrop(Message);
}

void TFormMain::ActionAbrirRutaExecute()
{
    const std::optional<QString> elegido = FEntrada->ChooseFile();
    if (!elegido)
        return;
    // The chosen path is the current track's from now on, whether or not it exists.
    FFicheroTrack = QFile::encodeName(*elegido).toStdString();
    if (QFileInfo(*elegido).isFile())
        AnalizarTrack(FFicheroTrack);
    else
        ShowWarning(QStringLiteral("No existe el fichero de track.\r\n<%1>").arg(*elegido));
}

void TFormMain::PnlLinkClick()
{
    // As the About window's service link: the desktop's browser, whatever it makes of it.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(ServiceBaseUrl()), QUrl::TolerantMode));
}

void TFormMain::ActionIrWebAutorExecute()
{
    // The About window exists only while it is shown, owned by the program, not the window.
    const auto acerca = std::make_unique<TFormAbout>(nullptr);
    FormAbout = acerca.get();
    // Declared after the owner, so FormAbout is emptied before the window is freed, also
    // when exec() ends by an exception.
    struct TVaciarFormAbout
    {
        ~TVaciarFormAbout() { FormAbout = nullptr; }
    } vaciar;
    FormAbout->exec();
}
