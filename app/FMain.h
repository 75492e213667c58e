// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>

class QAction;
class QDropEvent;
class QFileDialog;
class QFrame;
class QLabel;
class QMenuBar;
class QMovie;
class QPlainTextEdit;
class QSessionManager;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWebEngineView;
class THintTracker;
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

    // Main window and analysis run.
    void FormShow();
    void FormResize();
    void FormCloseQuery(bool &CanClose);
    void ActionCerrarExecute();
    void AnalizarTrack(const std::string &path);
    void WebThreadTerminate(TWebThread *Sender);
    // The session manager's shut-down asks the close question too; No cancels it.
    void CommitDataRequest(QSessionManager &manager);

    // Track intake.
    void FormCreate();
    bool MmPanelInfoWndProc(QEvent *Message);
    void WMDropFiles(QDropEvent *Message);
    void ActionAbrirRutaExecute();
    // The open dialog's state between openings: the folder it shows until a first choice,
    // then the last accepted path and the filter entry selected with it.
    QString FCarpetaDialogo;
    QString FRutaDialogo;
    QString FFiltroDialogo;

    // Printing and PDF export.
    void ActionImprimirExecute();
    void ActionGuardarFicheroExecute();
    bool DownloadFile(const std::string &url, const std::string &path);
    // A failed print job of the web view, shown as the general error report.
    void ReportPrintFailure();
    // Created at the first print; owns the printer, which outlives each print job.
    class QPrintDialog *FPrintDialog = nullptr;

    // About window.
    void ActionIrWebAutorExecute();

    std::string FUrlPDF;
    std::string FFicheroTrack;
    std::string FFicheroRes;
    bool FShown = false; // FormShow runs on the first showing only
    bool FCloseConfirmed = false; // a confirmed session shut-down closes without asking again

    QStatusBar *StatusBar1 = nullptr;
    QLabel *FPanel0 = nullptr; // the status bar's message line
    QLabel *FPanel1 = nullptr;
    THintTracker *FHintTracker = nullptr;
    QToolBar *tbMain = nullptr;
    QToolButton *tbOpen = nullptr;
    QLabel *pnlLink = nullptr;
    QFrame *pnlCentral = nullptr;
    QWebEngineView *wbTorvel = nullptr;
    QFrame *pnlAnim = nullptr;
    QLabel *Image1 = nullptr;
    QMovie *FBusyMovie = nullptr;
    QFrame *pnlArrastrar = nullptr;
    QLabel *imgPanelInfo = nullptr;
    QPlainTextEdit *mmPanelInfo = nullptr;
    QMenuBar *MainMenu1 = nullptr;

    QAction *ActionAbrirRuta = nullptr;
    QAction *ActionGuardarFichero = nullptr;
    QAction *ActionImprimir = nullptr;
    QAction *ActionIrWebAutor = nullptr;
    QAction *ActionCerrar = nullptr;

    QFileDialog *oDialog = nullptr;
    QFileDialog *SDPDF = nullptr;
};
