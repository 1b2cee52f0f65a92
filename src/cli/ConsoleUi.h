#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

#include "controller/ControllerUi.h"
#include "controller/LogMemo.h"
#include "workflow/UpdateUi.h"

// The command line's face of the controller and the update workflow: log lines go to standard
// output as UTF-8, messages to standard error, and a progress bar is drawn on a terminal.
class ConsoleUi : public LogMemo, public ControllerUi, public UpdateUi {
  public:
    ConsoleUi(FILE* out, FILE* err, bool progressBar);

    void SetConnection(const tagTCPIPPara& para, int reWriteMode);
    void SetDebugDisplay(bool on) { m_debug = on; }

    // LogMemo: standard output never clears, so only the count restarts.
    int LineCount() const override { return m_lines; }
    void Clear() override { m_lines = 0; }
    void Append(const QString& line) override;

    // ControllerUi
    void SetStatusText(const QString&) override {}
    void SetGauge(int percent) override;
    void SetAddressText(const QString&) override {}
    int CreateWaitWindow() override { return 0; }
    void ShowWaitWindow(int, const QString&, const QString&) override {}
    void DestroyWaitWindow(int) override {}
    bool AskConnection(tagTCPIPPara& para, int& reWriteMode) override;
    void ShowErrorBox(const QString& text) override { Message(text); }
    void ShowMessageBox(const QString& text) override { Message(text); }
    void RequestClose() override {}

    // UpdateUi
    void AddLog(const QString& text, int force) override;
    void ProcessEvents() override;
    void SetMainWindowEnabled(bool) override {}
    void DisableUpdateCommands() override {}
    void SetTitle(const QString& text) override;
    void OpenResultWindow() override {}
    void SetInstruction(const QString&) override {}
    void SetStageText(const QString&) override {}
    void ShowResult(bool) override { EndProgress(); }
    void CloseResultWindow() override {}
    void ShowErrorMessage(const QString& text) override { Message(text); }

    void Message(const QString& text);

    // The name of the stage whose result line said NG since the last clear (empty: none).
    const QString& FailedStage() const { return m_failedStage; }
    void ClearFailedStage() { m_failedStage.clear(); }

  private:
    void DrawProgress();
    void EraseProgress();
    void EndProgress();

    FILE* m_out;
    FILE* m_err;
    bool m_progressBar;
    bool m_debug = false;
    int m_lines = 0;
    tagTCPIPPara m_para;
    int m_reWriteMode = 0;
    QString m_stage;
    int m_percent = -1;
    bool m_progressShown = false;
    QElapsedTimer m_stageClock;
    QString m_failedStage;
};
