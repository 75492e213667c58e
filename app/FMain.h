// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDropEvent;
class QFileDialog;
class QFrame;
class QLabel;
class QMenuBar;
class QMovie;
class QPlainTextEdit;
class QPrintDialog;
class QSessionManager;
class QStatusBar;
class QTemporaryFile;
class QToolBar;
class QToolButton;
class QWebEngineDownloadRequest;
class QWebEngineView;
class THintTracker;
class TLinkLabel;
class TTrackIntake;
class TWebThread;

// The program's main window: tool bar, status line, web view, the floating drop and busy
// panels, and the analysis run. All behaviour lies in the handlers below, named after the
// control or action and the event. Paths and addresses are 8-bit strings (file system
// bytes, service bytes); they become QString only where a widget shows them.
class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

protected:
    // The window's events reach their handlers through these.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window tests start analyses and read the fields directly.
    friend class TFormMainProbe;

    // The window's parts, built by the constructor in this order: a part built later lies
    // above those built before it.
    void CrearVentana(); // caption, icon, font and the empty main menu
    void CrearAcciones(); // alMain
    void CrearBarraEstado(); // StatusBar1
    void CrearBarraHerramientas(); // tbMain with its buttons and pnlLink
    void CrearPanelCentral(); // pnlCentral with the web view and pnlAnim
    void CrearPanelArrastrar(); // pnlArrastrar, the drop panel
    void CrearDialogoGuardar(); // SDPDF (FMainOutput.cpp)
    void CrearSugerencias(); // the status line that follows the pointer

    // The start geometry and minimum size, fitted to the screen's available area.
    void ColocarAlInicio();
    QRect AreaDisponible() const;
    // Makes the start and minimum sizes outer sizes once the window's frame is known.
    void AjustarAlMarco();

    // Main window and analysis run.
    void FormShow();
    void FormResize();
    void FormCloseQuery(bool &CanClose);
    void ActionCerrarExecute();
    void AnalizarTrack(const std::string &path);
    void WebThreadTerminate(TWebThread *Sender);
    // The session manager's shut-down asks the close question too; No cancels it.
    void CommitDataRequest(QSessionManager &manager);

    // Track intake: the drop target and the open dialog are FEntrada's.
    void FormCreate();
    bool MmPanelInfoWndProc(QEvent *Message);
    bool WMDropFiles(QDropEvent *Message);
    void ActionAbrirRutaExecute();

    // Printing and PDF export (FMainOutput.cpp).
    void ActionImprimirExecute();
    // The end of the web view's print to PDF: a print job for a printer goes to CUPS; a
    // failure of either is shown as the general error report.
    void WbTorvelPrintFinished(bool Success);
    void ActionGuardarFicheroExecute();
    // A download that the shown page asks for (its link to the PDF report) goes through
    // the same save dialog and download as Save.
    void WbTorvelDownloadRequested(QWebEngineDownloadRequest *download);
    // Shows SDPDF with the proposed file; the chosen path, or nothing when cancelled.
    std::optional<std::string> ElegirFicheroPDF(const QString &propuesto);
    bool DownloadFile(const std::string &url, const std::string &path);

    // About window, and the tool bar's link to the service's site.
    void ActionIrWebAutorExecute();
    void PnlLinkClick();

    std::string FUrlPDF;
    std::string FFicheroTrack;
    std::string FFicheroRes;
    bool FYaMostrada = false; // FormShow runs on the first showing only
    bool FMarcoAjustado = false; // the sizes have been made outer sizes (AjustarAlMarco)
    QSize FTamanoPuesto; // the size ColocarAlInicio gave, before the frame was known
    bool FCierreConfirmado = false; // a confirmed session shut-down closes without asking again

    QMenuBar *MainMenu1 = nullptr;
    QAction *ActionAbrirRuta = nullptr;
    QAction *ActionGuardarFichero = nullptr;
    QAction *ActionImprimir = nullptr;
    QAction *ActionIrWebAutor = nullptr;
    QAction *ActionCerrar = nullptr;

    QStatusBar *StatusBar1 = nullptr;
    QLabel *FPanel0 = nullptr; // the status bar's message line
    QLabel *FPanel1 = nullptr;
    THintTracker *FSugerencias = nullptr;
    QToolBar *tbMain = nullptr;
    QToolButton *tbOpen = nullptr;
    TLinkLabel *pnlLink = nullptr;
    QFrame *pnlCentral = nullptr;
    QWebEngineView *wbTorvel = nullptr;
    QFrame *pnlAnim = nullptr;
    QLabel *Image1 = nullptr;
    QMovie *FAnimacion = nullptr; // the busy picture
    QFrame *pnlArrastrar = nullptr;
    QLabel *imgPanelInfo = nullptr;
    QPlainTextEdit *mmPanelInfo = nullptr;

    TTrackIntake *FEntrada = nullptr; // keeps oDialog
    QFileDialog *SDPDF = nullptr;
    // Created at the first print; owns the printer, which outlives each print job.
    QPrintDialog *FDialogoImprimir = nullptr;
    // The print job for a printer while the web view makes its PDF: the CUPS queue, the
    // dialog's options and the temporary PDF.
    struct TTrabajoCups
    {
        std::string Cola;
        std::vector<std::pair<std::string, std::string>> Opciones;
        std::unique_ptr<QTemporaryFile> Pdf;
    };
    std::unique_ptr<TTrabajoCups> FTrabajoCups;
};
