#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "LogPane.h"
#include "Types.h"
#include "controller/ControllerUi.h"
#include "journal/UpdateJournal.h"
#include "xport/ConfigurationPortGuard.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class TFlashWrRXCont;
class TGuage1Dlg;
class FleetWindow;
class SoundPlayer;

// The program's one window: the update command, the log, the stage title and gauge, and the
// user-interface side of the controller it owns.
class TRXProgAppForm : public QMainWindow, public ControllerUi {
    Q_OBJECT
  public:
    explicit TRXProgAppForm(QWidget* parent = nullptr);
    ~TRXProgAppForm() override;

    // The log rule: unforced lines only with debug display on; a full pane is cleared first.
    void AddLog(const QString& text, int force);

    // The update command shared by TB_Write, N2 (Ctrl+U) and MnProgram (F9).
    void TB_WriteClick();
    virtual void FirmUpdate();  // TRXProgAppForm_Update.cpp
    // A message box for an error that ended a command (an escaped exception).
    void ShowException(const QString& text);  // TRXProgAppForm_Update.cpp

    // Files dropped on the window: the first one is loaded as the firmware image.
    void WMDropFiles(const QStringList& files);  // TRXProgAppForm_Drop.cpp

    // Plays SoundOK or SoundNG (or any WAVE image) and returns at once.
    void PlaySound(const QByteArray& wave);
    // Puts another player in the place of the system's (tests record what is played).
    void SetSoundPlayer(std::unique_ptr<SoundPlayer> player);

    // Event handlers.
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void MnClearClick();
    void FileExit1Execute();
    void HelpAbout1Execute();
    void MnSetConfigClick();  // TRXProgAppForm_Config.cpp
    void MnSetCOMPortClick();
    void Open1Click();
    void Clsoe1Click();
    void Rom1Click();
    void Boot1Click();
    // The window "一括アップデート" for many R/Ws, opened once and kept.
    FleetWindow* MnFleetClick();

    // Runs `work` on the controller (nothing once it is released); a close asked for meanwhile
    // waits until it has returned. The boot-command test menu goes through it.
    void WithController(const std::function<void(TFlashWrRXCont&)>& work);

    // ControllerUi
    void SetStatusText(const QString& text) override;
    void SetGauge(int percent) override;
    void SetAddressText(const QString& text) override;
    int CreateWaitWindow() override;
    void ShowWaitWindow(int handle, const QString& caption, const QString& label) override;
    void DestroyWaitWindow(int handle) override;
    bool AskConnection(tagTCPIPPara& para, int& reWriteMode) override;
    void ShowErrorBox(const QString& text) override;
    void ShowMessageBox(const QString& text) override;
    void RequestClose() override;
    bool AskResume(const ResumeOffer& offer) override;

    // The record of every update on this PC, shared with the command line.
    UpdateJournal& Journal() { return m_journal; }

    // Answers the connection question instead of the connection dialog (tests, demos).
    std::function<bool(tagTCPIPPara& para, int& reWriteMode)> ConnectionQuestion;

    // Settings and switches; every run starts from these values.
    tagMCUPara MCUPara;
    int ResetWait = 1000;
    int ProgModeSw = 1;
    int DispDebugInfo = 0;
    int DispTxInfo = 0;
    int DispRecInfo = 0;
    int InitUserBoot = 0;
    int InitScanMode = 0;
    int ErrStage = 0;
    QString DropFileName;
    QByteArray SoundOK;  // "Sound_ring5"
    QByteArray SoundNG;  // "Sound_alarm1"

    // Components.
    QToolBar* ToolBar1;
    QToolButton* TB_Write;
    QLabel* STAddr;
    QFrame* Panel1;
    QLabel* STTitle;
    QProgressBar* CGauge1;
    QPlainTextEdit* SPTMemo;
    QStatusBar* StatusBar;
    QMenu* PopupMenu1;
    QMenu* MnFile;
    QAction* FileExit1;
    QMenu* MnCmd;
    QMenu* MnConfig;
    QAction* MnSetConfig;
    QAction* MnSetCOMPort;
    QMenu* MnOpenClose;
    QAction* Open1;
    QAction* Clsoe1;
    QAction* Rom1;
    QAction* Boot1;
    QMenu* MnFarm;
    QAction* N2;
    QAction* MnFleet;
    QMenu* MnHelp;
    QAction* HelpAbout1;
    QAction* MnClear;
    QAction* MnProgram;

    static const QString kCaption;        // the caption before the first showing
    static const QString kCaptionSuffix;  // appended at the first showing

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;  // TRXProgAppForm_Drop.cpp
    void dropEvent(QDropEvent* event) override;            // TRXProgAppForm_Drop.cpp

  private:
    // Marks a handler that uses the controller: a close asked for meanwhile waits until it ends.
    class Operation;
    friend class Operation;

    void BuildWindow();
    void BuildMenus();
    void ReleaseController();
    // Takes the UDP configuration port's guard if it is not held yet; a line names the copy that
    // has it instead.
    void TakePortGuard();
    void SetUpDrops();                         // TRXProgAppForm_Drop.cpp
    void DropFiles(const QStringList& files);  // TRXProgAppForm_Drop.cpp

    LogPane m_logPane;
    UpdateJournal m_journal;
    // Held from the start-up search until the controller goes: this window may change device
    // servers' speeds all that time, so another copy of the tool is kept out.
    ConfigurationPortGuard m_portGuard;
    TFlashWrRXCont* m_controller = nullptr;
    std::unique_ptr<SoundPlayer> m_player;
    QMap<int, QPointer<TGuage1Dlg>> m_waitWindows;
    int m_nextWaitWindow = 1;
    int m_operations = 0;
    bool m_closePending = false;
    bool m_shown = false;
    QPointer<FleetWindow> m_fleet;
    bool m_closeAfterFleet = false;  // the program closes once the fleet window has
    bool m_searching = false;        // the start-up search runs: no update command, no file load
};
