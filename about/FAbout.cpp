// SPDX-License-Identifier: MIT
#include "FAbout.h"

#include "UAccessibility.h"
#include "UConstantes.h"
#include "ULinkLabel.h"
#include "UWindowFont.h"

#include <QColor>
#include <QDesktopServices>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QShowEvent>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include <string>

// Defined empty here. Only the main window's About command sets it, around its exec() call.
TFormAbout *FormAbout = nullptr;

namespace {

// Given to both Label4 and Label5 at Normal width, so the title and its shadow have the same size
// and keep the same offset along their whole length.
const int kTitleFontPixels = 24;

// The system colour of an inactive title bar has no palette role in Qt; this is the
// classic desktop's value of it, a mid grey that reads as a shadow on button face.
const QColor kInactiveCaption(128, 128, 128);

// A raised panel with a one-pixel frame. Auto-fill paints the chosen palette role over the whole
// rectangle, so a caller can recolour it afterwards through that role, as CrearPanelImagen makes
// Panel1 white.
QFrame *makePanel(QWidget *parent, const QRect &geometry, QPalette::ColorRole background)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    panel->setBackgroundRole(background);
    panel->setAutoFillBackground(true);
    return panel;
}

// A text block that only shows text: no border, button-face ground, black text although
// disabled, no focus, no scroll bars, lines kept whole.
QPlainTextEdit *makeMemo(QWidget *parent, const QRect &geometry, const QStringList &lines,
                         const QFont &font, Qt::Alignment alignment)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setGeometry(geometry);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFont(font);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = memo->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The ground takes the parent's Button colour so the box blends into the panel. The
        // Disabled group is set too because the box is disabled below; without it, Qt would paint
        // its disabled grey text and ground.
        palette.setColor(group, QPalette::Base, parent->palette().color(QPalette::Button));
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    memo->setPalette(palette);
    // With no document margin the text starts at the rectangle's edge, which the fixed rectangles
    // of CrearTextos are sized for.
    memo->document()->setDocumentMargin(0);
    QTextOption option = memo->document()->defaultTextOption();
    option.setAlignment(alignment);
    memo->document()->setDefaultTextOption(option);
    // Each list entry becomes one line, so an empty QString in a caller's list gives a blank line.
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    // A disabled widget gets no mouse events, so no text can be selected, even though the box
    // stays read-only.
    memo->setEnabled(false);
    memo->setFocusPolicy(Qt::NoFocus);
    return memo;
}

TLinkLabel *makeLink(QWidget *parent, const QString &text, const QPoint &place)
{
    auto *label = new TLinkLabel(text, parent);
    // Stretched only where "Tahoma" is missing; the underline is added on top of that font.
    QFont font = WindowFont("Tahoma", kSmallFontPixels, TFontWidth::Narrow);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    // The blue is set on WindowText, so the label must draw with that role for the colour to show.
    label->setForegroundRole(QPalette::WindowText);
    label->setCursor(Qt::PointingHandCursor);
    label->move(place);
    // Sized after the font is set, so the label fits the underlined text. Sizing it earlier would
    // fit the old font.
    label->adjustSize();
    return label;
}

QString fromSetting(const std::string &value)
{
    // The size is passed, so every byte of the setting is converted as UTF-8; an empty setting
    // gives an empty QString.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Hands an address to the program the desktop has registered for it; what that program
// makes of it (or a failure to find one) is the desktop's business.
void openAddress(const std::string &address)
{
    // TolerantMode accepts stray characters such as blanks rather than leaving the QUrl invalid.
    QDesktopServices::openUrl(QUrl(fromSetting(address), QUrl::TolerantMode));
}

} // namespace

// The calls run in stacking order. CrearPanelTextos must come before the later builders, which
// parent their controls to Panel2. ConectarManejadores comes last because it reads the control
// pointers, which stay null until built.
TFormAbout::TFormAbout(QWidget *owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    CrearVentana();
    CrearPanelImagen();
    CrearPanelTextos();
    CrearEnlaceServicio();
    CrearTextos();
    CrearEnlacesAutor();
    CrearTitulo();
    CrearBotonCerrar();
    ConectarManejadores();
}

void TFormAbout::CrearVentana()
{
    InstallAccessibleInterfaces();
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("Acerca de..."));
    // Panel1's 209 pixels plus Panel2's 305 fill the 514-pixel width exactly, and both are 320
    // high.
    setFixedSize(514, 320);
    setFont(WindowFont("MS Sans Serif", kSmallFontPixels, TFontWidth::Narrow));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void TFormAbout::CrearPanelImagen()
{
    // The panel is made with the Window role, and then only its own palette's Window turns white,
    // so the dialog keeps its button-face colour.
    Panel1 = makePanel(this, QRect(0, 0, 209, 320), QPalette::Window);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The picture sits inside the one-pixel frame: 1 + 207 + 1 = 209 wide, and from y 45, 45 + 274
    // + 1 = 320 high.
    Image1->setGeometry(1, 45, 207, 274);
    Image1->setScaledContents(true); // stretched, proportions not kept
    // A missing resource gives a null pixmap, which leaves the label empty without any error.
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/about.jpg")));
    // What a screen reader names the picture by.
    Image1->setAccessibleName(QStringLiteral("Gráfico de barras ascendente"));
}

void TFormAbout::CrearPanelTextos()
{
    // Starts at x 209, where Panel1 ends. The positions of every later control are relative to
    // this panel.
    Panel2 = makePanel(this, QRect(209, 0, 305, 320), QPalette::Button);
    Panel2->setObjectName(QStringLiteral("Panel2"));
}

void TFormAbout::CrearEnlaceServicio()
{
    // Shown without the final "/" that Label3Click opens.
    std::string service = ServiceBaseUrl();
    // The emptiness check comes first because back() on an empty string is undefined. Only one "/"
    // is dropped, so an address ending in "//" still shows one.
    if (!service.empty() && service.back() == '/')
        service.pop_back();
    Label3 = makeLink(Panel2, fromSetting(service), QPoint(90, 120));
    Label3->setObjectName(QStringLiteral("Label3"));
}

void TFormAbout::CrearTextos()
{
    Memo2 = makeMemo(
        Panel2, QRect(39, 64, 186, 53),
        {QStringLiteral("Realizado con Qt 6 (C++17)"), QString(),
         QStringLiteral("Red: cliente HTTP propio"), QStringLiteral("Cálculo de Torvel desde:")},
        WindowFont("Tahoma", kSmallFontPixels, TFontWidth::Narrow, true), Qt::AlignRight);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo1 = makeMemo(
        Panel2, QRect(73, 168, 162, 62),
        {QStringLiteral("TorvelCalc - Aplicación gratuíta"), QString(),
         QStringLiteral("Diseño y programación:"), QStringLiteral("el equipo de TorvelCalc")},
        WindowFont("MS Sans Serif", kSmallFontPixels, TFontWidth::Narrow), Qt::AlignLeft);
    Memo1->setObjectName(QStringLiteral("Memo1"));
}

void TFormAbout::CrearEnlacesAutor()
{
    // Both labels show the settings as they are; Label1Click adds the "mailto:" scheme and the
    // subject only when opening.
    Label2 = makeLink(Panel2, fromSetting(AuthorSiteUrl()), QPoint(88, 228));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1 = makeLink(Panel2, fromSetting(AuthorMailAddress()), QPoint(97, 247));
    Label1->setObjectName(QStringLiteral("Label1"));
}

void TFormAbout::CrearTitulo()
{
    // The shadowed title: Label5 in the window-text colour lies over Label4, whose shadow
    // shows 3 pixels to the left and 2 above.
    const QString title = QStringLiteral("Cálculo de Torvel");
    Label4 = new QLabel(title, Panel2);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setFont(WindowFont("Broadway", kTitleFontPixels, TFontWidth::Normal));
    QPalette shadow = Label4->palette();
    shadow.setColor(QPalette::WindowText, kInactiveCaption);
    Label4->setPalette(shadow);
    Label4->setForegroundRole(QPalette::WindowText);
    Label4->setBackgroundRole(QPalette::Button);
    // Label4's own rectangle is filled with button face, which is why Label5 above it must not
    // paint a ground.
    Label4->setAutoFillBackground(true);
    Label4->move(16, 16);
    Label4->adjustSize();
    // A screen reader reads the title once, from Label5: the shadow only doubles it.
    HideFromAssistiveTechnology(Label4);

    Label5 = new QLabel(title, Panel2);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFont(WindowFont("Broadway", kTitleFontPixels, TFontWidth::Normal));
    Label5->setForegroundRole(QPalette::WindowText);
    // Without a painted ground, only Label5's glyphs cover Label4, so the grey shadow shows around
    // them. Label5 keeps the inherited window-text colour.
    Label5->setAttribute(Qt::WA_TranslucentBackground);
    Label5->move(19, 18);
    Label5->adjustSize();
}

void TFormAbout::CrearBotonCerrar()
{
    // The "&" makes Alt+C press the button.
    btnCerrar = new QPushButton(QStringLiteral("&Cerrar"), Panel2);
    btnCerrar->setObjectName(QStringLiteral("btnCerrar"));
    btnCerrar->setGeometry(200, 280, 75, 25);
    // With no default button, QDialog does not route Enter to it from elsewhere; keyPressEvent
    // decides what Enter does.
    btnCerrar->setAutoDefault(false);
    btnCerrar->setDefault(false);
    // The memos, links and labels take no focus, so this button is the only control that can hold
    // it.
    btnCerrar->setFocus();
}

void TFormAbout::ConectarManejadores()
{
    connect(btnCerrar, &QPushButton::clicked, this, &TFormAbout::btnCerrarClick);
    connect(Label3, &TLinkLabel::clicked, this, &TFormAbout::Label3Click);
    connect(Label2, &TLinkLabel::clicked, this, &TFormAbout::Label2Click);
    connect(Label1, &TLinkLabel::clicked, this, &TFormAbout::Label1Click);
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example after the window is restored.
    // Only the show started by the program centres the window.
    if (event->spontaneous())
        return;
    const QScreen *desktop = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!desktop)
        return;
    // The outer frame, border included, is centred on the whole screen. For example, a 514×320
    // frame on a 1920×1080 screen has centre (959, 539), which puts its top-left at (703, 380).
    QRect frame = frameGeometry();
    frame.moveCenter(desktop->geometry().center());
    move(frame.topLeft());
}

void TFormAbout::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Accepted here, so QDialog's default reject on Esc never runs.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter while the button lacks focus is swallowed, doing nothing.
        if (btnCerrar->hasFocus())
            btnCerrar->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TFormAbout::btnCerrarClick()
{
    // Closing the modal window ends the main window's exec() call.
    close();
}

void TFormAbout::Label3Click()
{
    // Opens the full address, trailing "/" included, unlike the text shown in the label.
    openAddress(ServiceBaseUrl());
}

void TFormAbout::Label2Click()
{
    openAddress(AuthorSiteUrl());
}

void TFormAbout::Label1Click()
{
    // Handed over as it is: the blanks and dots of the subject are not percent-encoded here.
    openAddress("mailto:" + AuthorMailAddress() + "?subject=" + "Sobre TorvelCalc... " + "&body=");
}
