#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

#include "CliUi.h"

// The command line's face for one R/W at a time: log lines go to standard output as UTF-8, messages
// to standard error, and a progress bar is drawn on a terminal.
class ConsoleUi : public CliUi {
  public:
    ConsoleUi(FILE* out, FILE* err, bool progressBar);

    // ControllerUi
    void SetGauge(int percent) override;

    // UpdateUi
    void ProcessEvents() override;
    void SetTitle(const QString& text) override;
    void SetStageText(const QString&) override {}
    void ShowResult(bool) override { EndProgress(); }

  protected:
    void ShowLine(const QString& line) override;
    void ShowMessage(const QString& text) override;
    // A forced line reports a stage's end: its bar must not be drawn again below it.
    void StageLineComing() override { EndProgress(); }

  private:
    void DrawProgress();
    void EraseProgress();
    void EndProgress();

    FILE* m_out;
    FILE* m_err;
    bool m_progressBar;
    QString m_stage;
    int m_percent = -1;
    bool m_progressShown = false;
    QElapsedTimer m_stageClock;
};
