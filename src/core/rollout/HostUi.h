#pragma once

#include <QFile>
#include <QString>

#include <functional>

#include "controller/ControllerUi.h"
#include "controller/LogMemo.h"
#include "rollout/HostResult.h"
#include "workflow/UpdateUi.h"

// Thrown by a face out of the controller's or the workflow's calls when the roll-out was stopped at
// once: the R/W's work ends where it stands (the roll-out already wrote its row).
struct RolloutStopped {};

// What every face of one R/W in a roll-out shares (the command line's, the fleet window's): the
// controller and the update workflow without dialogs. The connection it hands over instead of a dialog, the
// log rule (a line is shown with debug display on or when forced), and an optional log file that receives
// every line, shown or not, with a timestamp. The faces decide where shown lines, messages and progress go.
//
// It also follows the stage the R/W is in ("check", then the update's stages by the names their
// result lines give them), for the face and for whoever must name it when the run is stopped.
class HostUi : public LogMemo, public ControllerUi, public UpdateUi {
  public:
    // What the answer is when the search finds an R/W that a cut-off update left in its boot program.
    enum class Resume {
        Rewrite,  // the journal knows the update: re-write it (a roll-out does not ask)
        Report,   // --dry-run: say it would be re-written, write nothing
    };

    void SetConnection(const tagTCPIPPara& para, int reWriteMode);
    void SetDebugDisplay(bool on) { m_debug = on; }
    void SetResume(Resume resume) { m_resume = resume; }
    // Told every new stage (any thread the R/W runs on), from a new R/W's start on.
    void SetStageListener(std::function<void(const QString&)> listener) {
        m_stageListener = std::move(listener);
        m_stage.clear();
    }
    // The R/W is now in `stage`.
    void EnterStage(const QString& stage);
    // Opens (truncates) the log file; false when it cannot be written.
    bool OpenLogFile(const QString& path);
    // Writes `line` as the log file's last and closes it.
    void EndLogFile(const QString& line);
    // Where the controller puts the lines its debug switch holds back: the log file only.
    LogMemo* HiddenLog() { return &m_hidden; }

    // LogMemo: the output never clears, so only the count restarts.
    int LineCount() const override { return m_lines; }
    void Clear() override { m_lines = 0; }
    void Append(const QString& line) override;

    // ControllerUi
    void SetStatusText(const QString&) override {}
    void SetAddressText(const QString&) override {}
    int CreateWaitWindow() override { return 0; }
    void ShowWaitWindow(int, const QString&, const QString&) override {}
    void DestroyWaitWindow(int) override {}
    bool AskConnection(tagTCPIPPara& para, int& reWriteMode) override;
    void ShowErrorBox(const QString& text) override { Message(text); }
    void ShowMessageBox(const QString& text) override { Message(text); }
    void RequestClose() override {}
    bool AskResume(const ResumeOffer& offer) override;

    // UpdateUi
    void AddLog(const QString& text, int force) override;
    void SetMainWindowEnabled(bool) override {}
    void DisableUpdateCommands() override {}
    void OpenResultWindow() override {}
    void SetInstruction(const QString&) override {}
    void CloseResultWindow() override {}
    void ShowErrorMessage(const QString& text) override { Message(text); }
    // The stage's running text ("ライト中...") names the stage it starts.
    void SetStageText(const QString& text) final;

    // A message for the user (standard error, or the front end's own place for it).
    void Message(const QString& text);
    // The R/W's run has ended with `r` (its row follows in the roll-out).
    virtual void Ended(const HostResult&) {}

  protected:
    // A log line that passed the rule, and one the user must see.
    virtual void ShowLine(const QString& line) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // A forced workflow line is about to be shown: it reports a stage's end.
    virtual void StageLineComing() {}
    // The R/W has entered `stage`.
    virtual void StageEntered(const QString&) {}

  private:
    class Hidden : public LogMemo {
      public:
        explicit Hidden(HostUi& ui) : m_ui(ui) {}
        int LineCount() const override { return 0; }
        void Clear() override {}
        void Append(const QString& line) override { m_ui.FileLine(line); }

      private:
        HostUi& m_ui;
    };
    void FileLine(const QString& line);

    bool m_debug = false;
    Resume m_resume = Resume::Rewrite;
    QString m_stage;
    std::function<void(const QString&)> m_stageListener;
    int m_lines = 0;
    tagTCPIPPara m_para;
    int m_reWriteMode = 0;
    QFile m_file;
    Hidden m_hidden{*this};
};
