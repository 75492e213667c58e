// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QFrame;
class QKeyEvent;
class QShowEvent;
class TLinkLabel;

// The About window: the program's name, a picture, credits and the three links (the
// service's site, the author's site, a new mail to the author). Built afresh for each
// showing; shown modally by the main window and freed afterwards.
class TFormAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *owner = nullptr);
    ~TFormAbout() override;

protected:
    // Centres the window on the desktop at every showing.
    void showEvent(QShowEvent *event) override;
    // Esc does nothing (the window has no cancel button); Enter presses the focused
    // btnCerrar, as a focused push button does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The window's parts, built by the constructor in the window's component order: a part
    // built later lies above those built before it.
    void CrearVentana(); // caption, size, font and background
    void CrearPanelImagen(); // Panel1 with Image1
    void CrearPanelTextos(); // Panel2, which holds every control below
    void CrearEnlaceServicio(); // Label3
    void CrearTextos(); // Memo2 and Memo1
    void CrearEnlacesAutor(); // Label2 and Label1
    void CrearTitulo(); // Label4 and Label5, the shadowed title
    void CrearBotonCerrar(); // btnCerrar
    void ConectarManejadores(); // the click handlers below

    void btnCerrarClick();
    void Label3Click();
    void Label2Click();
    void Label1Click();

    // Children of the window (Qt parent ownership), in the window's component order.
    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *Panel2 = nullptr;
    TLinkLabel *Label3 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    TLinkLabel *Label2 = nullptr;
    TLinkLabel *Label1 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *btnCerrar = nullptr;
};

// Refers to the About window while it is shown, empty otherwise.
extern TFormAbout *FormAbout;
