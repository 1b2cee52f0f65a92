/*
 * Main window of the firmware updater: it builds the widgets and menus, owns the controller, and
 * implements the controller's UI hooks for status, gauge, wait windows and dialogs. Each user
 * action that drives the controller holds an Operation for its duration. The Operation counts
 * running actions, so a close requested meanwhile is only recorded, and the close is performed
 * from the event loop once the count falls to zero. A close also waits for a running fleet window.
 * Only after those waits does the window release the controller, the port guard and the sound
 * data.
 */
#include "TRXProgAppForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "CommandMenu.h"
#include "WavePlayer.h"
#include "controller/TFlashWrRXCont.h"
#include "dialogs/TAboutBox.h"
#include "dialogs/TGuage1Dlg.h"
#include "dialogs/TSetIPAddr1Dlg.h"
#include "dialogs/UiLook.h"
#include "fleet/FleetWindow.h"
#include "image/EmbeddedImage.h"
#include "platform/Platform.h"
#include "proto/XPortFrames.h"
#include "workflow/Recovery.h"

const QString TRXProgAppForm::kCaption = QStringLiteral("VQ7 ファームウェアアップデート");
const QString TRXProgAppForm::kCaptionSuffix = QStringLiteral(" for VQ7X-N417W4");

namespace {

constexpr int kClientWidth = 499;
constexpr int kClientHeight = 307;

QByteArray ResourceData(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Scope guard around each use of the controller; m_operations is the number of guards alive.
class TRXProgAppForm::Operation {
  public:
    explicit Operation(TRXProgAppForm* form) : m_form(form) { ++m_form->m_operations; }
    // For example, a close during an update sets m_closePending; when the update's guard is
    // destroyed the count reaches 0 and the close is queued.
    ~Operation() {
        // The close runs from the event loop, after the handler that asked for it has unwound.
        if (--m_form->m_operations == 0 && m_form->m_closePending)
            QTimer::singleShot(0, m_form, [f = m_form] { f->close(); });
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

  private:
    TRXProgAppForm* m_form;
};

// Widgets must exist before the menus are hidden, the gauge is reset and drops are set up, so
// BuildWindow comes first.
TRXProgAppForm::TRXProgAppForm(QWidget* parent) : QMainWindow(parent) {
    BuildWindow();
    Platform::SetTimerResolution();

    // Both maintenance menus stay built and connected but unreachable unless VQ7_MAINTENANCE_MENUS
    // is defined.
    MnCmd->menuAction()->setVisible(false);
    MnConfig->menuAction()->setVisible(false);
#ifdef VQ7_MAINTENANCE_MENUS
    // Service builds: the maintenance menus are in reach (still without shortcut keys).
    MnCmd->menuAction()->setVisible(true);
    MnConfig->menuAction()->setVisible(true);
#endif
    STAddr->hide();
    CGauge1->setValue(0);
    SetUpDrops();

    // Defaults are set before the controller is made, because the display flags below are copied
    // into it.
    MCUPara = tagMCUPara{};
    ResetWait = 1000;
    ProgModeSw = 1;
    DispDebugInfo = DispTxInfo = DispRecInfo = 0;
    InitUserBoot = InitScanMode = 0;
    ErrStage = 0;
    DropFileName.clear();

    // ResourceData yields an empty array when a resource is missing, so a missing sound leaves
    // empty data.
    SoundOK = ResourceData(QStringLiteral(":/WAVE/Sound_ring5"));
    SoundNG = ResourceData(QStringLiteral(":/WAVE/Sound_alarm1"));
    m_player = std::make_unique<WavePlayer>();

    // The controller gets the log pane, which was attached to SPTMemo in BuildWindow, so its lines
    // reach the window from the start.
    m_controller = new TFlashWrRXCont(this, &m_logPane, MCUPara, this);
    FlashWrRXCont = m_controller;
    m_controller->DispDebugInfo = DispDebugInfo;
    m_controller->DispTxInfo = DispTxInfo;
    m_controller->DispRecInfo = DispRecInfo;
    m_controller->LoadImageData(EmbeddedFirmwareImage());
    // An R/W that an earlier update left in its boot program is found again at start-up.
    InstallRecovery(*m_controller, &m_journal);
}

// FormCloseQuery may already have released everything; a second release finds no controller to
// delete.
TRXProgAppForm::~TRXProgAppForm() {
    // The controller reports to this window while it shuts its link: release it while the
    // window is still whole.
    ReleaseController();
}

// Builds the top bar, the panel with title, gauge and log, the status bar and the menus, in that
// order.
void TRXProgAppForm::BuildWindow() {
    setWindowTitle(kCaption);
    setWindowIcon(ProgramIcon());

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: the toolbar with its one button, and the address text beside it.
    auto* topBar = new QFrame(central);
    topBar->setFrameShape(QFrame::StyledPanel);
    auto* topRow = new QHBoxLayout(topBar);
    topRow->setContentsMargins(2, 1, 2, 1);
    ToolBar1 = new QToolBar(topBar);
    ToolBar1->setIconSize(QSize(24, 24));
    TB_Write = new QToolButton(ToolBar1);
    TB_Write->setIcon(ProgramIcon());
    TB_Write->setToolTip(QStringLiteral("ファームアップデート"));
    TB_Write->setStatusTip(QStringLiteral("ファームアップデート"));
    ToolBar1->addWidget(TB_Write);
    connect(TB_Write, &QToolButton::clicked, this, &TRXProgAppForm::TB_WriteClick);
    topRow->addWidget(ToolBar1);
    STAddr = new QLabel(topBar);
    STAddr->setMinimumWidth(100);
    topRow->addWidget(STAddr);
    topRow->addStretch();
    column->addWidget(topBar);

    // The panel: stage title, gauge, log.
    Panel1 = new QFrame(central);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(4, 4, 4, 4);
    panel->setSpacing(4);
    STTitle = new QLabel(Panel1);
    STTitle->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    STTitle->setFont(MinchoFont(24));
    STTitle->setMinimumHeight(36);
    panel->addWidget(STTitle);
    CGauge1 = new QProgressBar(Panel1);
    CGauge1->setRange(0, 100);
    CGauge1->setAlignment(Qt::AlignCenter);
    CGauge1->setFixedHeight(18);
    QPalette gauge = CGauge1->palette();
    gauge.setColor(QPalette::Highlight, Qt::blue);
    gauge.setColor(QPalette::Base, gauge.color(QPalette::Button));
    CGauge1->setPalette(gauge);
    panel->addWidget(CGauge1);
    SPTMemo = new QPlainTextEdit(Panel1);
    SPTMemo->setFont(MinchoFont(13));
    SPTMemo->setUndoRedoEnabled(false);  // the log only grows; no history to keep
    SPTMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette memo = SPTMemo->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    SPTMemo->setPalette(memo);
    panel->addWidget(SPTMemo, 1);
    column->addWidget(Panel1, 1);
    setCentralWidget(central);
    // Must come before anything is logged; until then the pane has no widget.
    m_logPane.Attach(SPTMemo);

    StatusBar = new QStatusBar(this);
    setStatusBar(StatusBar);

    // Must follow SPTMemo's creation, because BuildMenus connects the log's context menu.
    BuildMenus();
    // The client area excludes the menu bar.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

// Builds the menu bar and the log's popup; only N2, MnClear and MnProgram get shortcut keys.
void TRXProgAppForm::BuildMenus() {
    auto item = [this](QMenu* menu, const QString& caption, const QString& hint,
                       void (TRXProgAppForm::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenuBar* bar = menuBar();

    MnFile = bar->addMenu(QStringLiteral("ファイル(&F)"));
    FileExit1 = item(MnFile, QStringLiteral("終了(&X)"), QStringLiteral("アプリケーションを終了します"),
                     &TRXProgAppForm::FileExit1Execute);

    MnCmd = bar->addMenu(QStringLiteral("コマンド"));
    // The returned CommandMenu is parented to MnCmd, so the menu owns it.
    BuildCommandMenu(this, MnCmd);

    MnConfig = bar->addMenu(QStringLiteral("設定"));
    MnSetConfig = item(MnConfig, QStringLiteral("環境設定..."), QString(), &TRXProgAppForm::MnSetConfigClick);
    MnSetCOMPort =
        item(MnConfig, QStringLiteral("COMポートの設定..."), QString(), &TRXProgAppForm::MnSetCOMPortClick);
    MnOpenClose = MnConfig->addMenu(QStringLiteral("Open/Close"));
    Open1 = item(MnOpenClose, QStringLiteral("Open"), QString(), &TRXProgAppForm::Open1Click);
    Clsoe1 = item(MnOpenClose, QStringLiteral("Clsoe"), QString(), &TRXProgAppForm::Clsoe1Click);
    Rom1 = item(MnConfig, QStringLiteral("Romバージョン取得"), QString(), &TRXProgAppForm::Rom1Click);
    Boot1 = item(MnConfig, QStringLiteral("Bootモードへ"), QString(), &TRXProgAppForm::Boot1Click);

    MnFarm = bar->addMenu(QStringLiteral("ファーム(&E)"));
    // The menu item, the popup's 書込 item and the toolbar button all run TB_WriteClick.
    N2 = item(MnFarm, QStringLiteral("アップデート"), QStringLiteral("ファームアップデート"),
              &TRXProgAppForm::TB_WriteClick);
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    MnFleet = MnFarm->addAction(QStringLiteral("一括アップデート(&M)..."));
    MnFleet->setStatusTip(QStringLiteral("複数のR/Wをまとめてアップデートします"));
    connect(MnFleet, &QAction::triggered, this, &TRXProgAppForm::MnFleetClick);

    MnHelp = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    HelpAbout1 = item(MnHelp, QStringLiteral("バージョン情報(&A)..."),
                      QStringLiteral("バージョン情報を表示します"), &TRXProgAppForm::HelpAbout1Execute);

    PopupMenu1 = new QMenu(this);
    MnClear = item(PopupMenu1, QStringLiteral("クリア"), QStringLiteral("ログをクリアします"),
                   &TRXProgAppForm::MnClearClick);
    MnClear->setShortcut(QKeySequence(Qt::Key_F4));
    MnProgram = item(PopupMenu1, QStringLiteral("書込"), QStringLiteral("ファームアップデート"),
                     &TRXProgAppForm::TB_WriteClick);
    MnProgram->setShortcut(QKeySequence(Qt::Key_F9));
    // The popup's keys work anywhere in the window, not only while its menu is open.
    addAction(MnClear);
    addAction(MnProgram);
    SPTMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, so it is mapped from the viewport to place the
    // popup under the pointer.
    connect(SPTMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(SPTMemo->viewport()->mapToGlobal(pos)); });
}

// m_shown makes the start-up work run on the first show only, not after every minimize and
// restore.
void TRXProgAppForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Runs from the event loop, once the window is on the screen.
    QTimer::singleShot(0, this, &TRXProgAppForm::FormShow);
}

// Start-up sequence: bring the window to the front, take the UDP port, search for the R/W, then
// update at once if the user accepted a resume.
void TRXProgAppForm::FormShow() {
    if (!m_controller)
        return;
    // Held across the search and any update, so a close asked for during them waits.
    Operation op(this);
    // Lets the window paint before the search blocks in its waits.
    QCoreApplication::processEvents();
    raise();
    activateWindow();
    // Runs once, so the suffix is never appended twice.
    setWindowTitle(windowTitle() + kCaptionSuffix);
    // The window stays usable during the search, but an update or a load now would run a modal box
    // or a second wait inside the search's waits: they are held off until it has ended.
    {
        m_searching = true;
        // The guard clears m_searching on every exit from the block, including an exception from
        // CheckRW.
        const auto searched = qScopeGuard([this] { m_searching = false; });
        // The port is taken before the search, so a port in use is explained in the log before the
        // search's connection errors appear.
        TakePortGuard();
        m_controller->CheckRW();
    }
    // The user said yes to re-writing an R/W that waits in its boot program: at once.
    if (m_controller && m_controller->Resumed && m_controller->RWCheckOK && !m_closePending)
        FirmUpdate();
}

// A close passes three checks in turn: a running fleet window, a running operation, then the real
// shutdown.
void TRXProgAppForm::closeEvent(QCloseEvent* event) {
    // R/Ws running in the fleet window: its own close asks and follows the stop rule; the program
    // ends once that window has closed.
    if (m_fleet && m_fleet->isVisible() && m_fleet->Running()) {
        event->ignore();
        m_fleet->raise();
        // When the fleet window agrees to close, calling close again re-enters this handler, and
        // the fleet check no longer holds once that window is hidden.
        if (m_fleet->close())
            close();
        else
            m_closeAfterFleet = m_fleet->ClosePending();
        return;
    }
    if (m_operations > 0) {
        // The running operation still uses the controller: close when it has returned.
        m_closePending = true;
        event->ignore();
        return;
    }
    // An idle fleet window closes with the main window.
    if (m_fleet)
        m_fleet->close();
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
}

// The fleet window is created on first use and reused after that; it is parented to this window,
// and it shares the recovery journal.
FleetWindow* TRXProgAppForm::MnFleetClick() {
    if (!m_fleet) {
        m_fleet = new FleetWindow(m_journal, this);
        connect(m_fleet, &FleetWindow::Closed, this, [this] {
            if (m_closeAfterFleet)
                close();
        });
    }
    m_fleet->show();
    m_fleet->raise();
    m_fleet->activateWindow();
    return m_fleet;
}

// Always allows the close, after freeing the controller, stopping any sound and dropping the wave
// data.
void TRXProgAppForm::FormCloseQuery(bool& canClose) {
    ReleaseController();
    m_player->Stop();
    SoundOK.clear();
    SoundNG.clear();
    canClose = true;
}

void TRXProgAppForm::ReleaseController() {
    // Wait windows go first, while the controller they belong to still exists; deleting a null
    // QPointer target is a no-op.
    for (const QPointer<TGuage1Dlg>& w : std::as_const(m_waitWindows)) delete w.data();
    m_waitWindows.clear();
    delete m_controller;  // ends the link; clears FlashWrRXCont
    m_controller = nullptr;
    // The port is released last, after the controller has ended its link.
    m_portGuard.Release();
}

void TRXProgAppForm::TakePortGuard() {
    // Returns at once when this copy already holds the port or has just taken it.
    if (m_portGuard.IsHeld() || m_portGuard.Acquire())
        return;
    // Another copy runs: every speed change then says "接続エラー", as for a busy port; this says why.
    const QString holder = ConfigurationPortGuard::PortHolder(XPortFrames::Port());
    // For example, with port P held by an unnamed program, the line names P and leaves out the
    // parenthesised holder.
    const QString line = QStringLiteral(
                             "UDP %1番ポートは別のプログラム%2が使用中です。"
                             "そのプログラムを終了してから、やり直してください。")
                             .arg(XPortFrames::Port())
                             .arg(holder.isEmpty() ? QString() : QStringLiteral("（%1）").arg(holder));
    AddLog(line, 1);
}

void TRXProgAppForm::AddLog(const QString& text, int force) {
    // All window logging goes through one routine, which gets the current DispDebugInfo and the
    // caller's force flag.
    AddLogLine(&m_logPane, text, DispDebugInfo, force);
}

void TRXProgAppForm::TB_WriteClick() {
    // Ignored while the start-up search runs, so an update cannot start inside the search's waits.
    if (!m_controller || m_searching)
        return;
    // The fleet window's R/Ws change device servers' speeds on the same UDP port: one at a time.
    if (m_fleet && m_fleet->Running()) {
        QMessageBox::information(
            this, kCaption,
            QStringLiteral("一括アップデートの実行中はアップデートできません。\n"
                           "一括アップデートが終わってから、もう一度実行してください。"));
        return;
    }
    Operation op(this);
    // RWCheckOK comes from the start-up search; without it the controller explains the failure in
    // its error box instead.
    if (m_controller->RWCheckOK)
        FirmUpdate();
    else
        m_controller->ShowErrorBox();
}

void TRXProgAppForm::PlaySound(const QByteArray& wave) {
    m_player->Play(wave);
}

void TRXProgAppForm::SetSoundPlayer(std::unique_ptr<SoundPlayer> player) {
    // The old player is stopped before the new one replaces it, so no sound is left playing
    // unowned.
    m_player->Stop();
    m_player = std::move(player);
}

void TRXProgAppForm::MnClearClick() {
    // Clears the widget directly; LogPane reads the line count from the document, so the next
    // count starts from 0.
    SPTMemo->clear();
}

void TRXProgAppForm::FileExit1Execute() {
    close();
}

void TRXProgAppForm::HelpAbout1Execute() {
    // The box is made once, parented to this window, and reused.
    if (!AboutBox)
        new TAboutBox(this);
    AboutBox->exec();
}

void TRXProgAppForm::MnSetCOMPortClick() {}

void TRXProgAppForm::Open1Click() {}

void TRXProgAppForm::Clsoe1Click() {
    AddLog(QStringLiteral("Clse COM Port"), 1);
}

// Logs the version only on success; a failure adds no line here.
void TRXProgAppForm::Rom1Click() {
    if (!m_controller)
        return;
    Operation op(this);
    if (m_controller->ReadRomVersion(false))
        AddLog(QStringLiteral("ROM Verision : ") + QString::fromLatin1(m_controller->RomVersion), 1);
}

void TRXProgAppForm::Boot1Click() {
    if (!m_controller)
        return;
    Operation op(this);
    const bool ok = m_controller->SetProgMode();
    // Both outcomes are logged, forced.
    AddLog(QStringLiteral("SetProgMode : ") + (ok ? QStringLiteral(" : OK") : QStringLiteral(" : NG")), 1);
}

// Runs work synchronously with the controller under an Operation; with no controller it does
// nothing.
void TRXProgAppForm::WithController(const std::function<void(TFlashWrRXCont&)>& work) {
    if (!m_controller)
        return;
    Operation op(this);
    work(*m_controller);
}

// ---------------------------------------------------------------- ControllerUi

void TRXProgAppForm::SetStatusText(const QString& text) {
    StatusBar->showMessage(text);
}

void TRXProgAppForm::SetGauge(int percent) {
    // Clamped, so 150 shows as 100 and -5 as 0.
    CGauge1->setValue(qBound(0, percent, 100));
}

void TRXProgAppForm::SetAddressText(const QString& text) {
    STAddr->setText(text);
}

// Handles start at m_nextWaitWindow and rise by 1, so a destroyed window's handle is not given out
// again.
int TRXProgAppForm::CreateWaitWindow() {
    // A dialog of this window stays in front of it; a window-manager "always on top" would
    // also cover the error box that may follow while it is still shown.
    auto* w = new TGuage1Dlg(this);
    const int handle = m_nextWaitWindow++;
    m_waitWindows.insert(handle, w);
    return handle;
}

void TRXProgAppForm::ShowWaitWindow(int handle, const QString& caption, const QString& label) {
    // An unknown handle, or a window already deleted through its QPointer, gives null and the call
    // does nothing.
    TGuage1Dlg* w = m_waitWindows.value(handle);
    if (!w)
        return;
    w->Button1->hide();
    w->Panel2->hide();
    w->ProgressBar1->hide();
    w->setWindowTitle(caption);
    w->Label1->setText(label);
    // Pending events are handled first so the window is drawn before any blocking work that
    // follows.
    QCoreApplication::processEvents();
    w->show();
    w->raise();
    w->activateWindow();
}

void TRXProgAppForm::DestroyWaitWindow(int handle) {
    // take removes the entry, so destroying the same handle twice does nothing the second time.
    QPointer<TGuage1Dlg> w = m_waitWindows.take(handle);
    if (!w)
        return;
    w->hide();
    w->close();
    delete w.data();
}

bool TRXProgAppForm::AskConnection(tagTCPIPPara& para, int& reWriteMode) {
    // When set, the ConnectionQuestion hook replaces the dialog entirely.
    if (ConnectionQuestion)
        return ConnectionQuestion(para, reWriteMode);
    TSetIPAddr1Dlg dlg(this, para.SPortNum, para.IPMode, para.CPortNum, para.IPAddr, reWriteMode);
    dlg.ApplyConnectStep();
    // On cancel, para is left as it was and false is returned.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    para = dlg.TCPIPPara;
    return true;
}

void TRXProgAppForm::ShowErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), text, QMessageBox::Yes, this);
    box.exec();
}

void TRXProgAppForm::ShowMessageBox(const QString& text) {
    QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, this);
    box.exec();
}

bool TRXProgAppForm::AskResume(const ResumeOffer& offer) {
    QMessageBox box(QMessageBox::Question, kCaption, ResumeQuestion(offer),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Yes is the default, so Enter accepts the resume.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// The close is queued from the event loop; while an operation runs, the last Operation to finish
// queues it instead.
void TRXProgAppForm::RequestClose() {
    m_closePending = true;
    if (m_operations == 0)
        QTimer::singleShot(0, this, [this] { close(); });
}
