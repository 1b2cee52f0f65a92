#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "rollout/HostUi.h"
#include "rollout/RolloutView.h"

// The command line's face for one R/W at a time: log lines go to standard output as UTF-8, messages
// to standard error, and a progress bar is drawn on a terminal.
class ConsoleUi : public HostUi, public RolloutView {
  public:
    ConsoleUi(FILE* out, FILE* err, bool progressBar);

    // RolloutView: the R/Ws run one after another on the thread of this face.
    void Notice(const QString& text) override { Message(text); }
    // The progress bar is wiped and not drawn again until the next stage's gauge.
    void EndProgress();
    // Every line and message from now on under this R/W's address ("127.0.0.3: "), empty lines
    // left out; empty: as they are.
    void SetLinePrefix(const QString& address) { m_prefix = address; }

    // ControllerUi
    void SetGauge(int percent) override;
    void SearchingAt(int bitRate) override;

    // UpdateUi
    void ProcessEvents() override;
    void SetTitle(const QString& text) override;
    void ShowResult(bool) override { EndProgress(); }

  protected:
    void ShowLine(const QString& line) override;
    void ShowMessage(const QString& text) override;
    // A forced line reports a stage's end: its bar must not be drawn again below it.
    void StageLineComing() override { EndProgress(); }

  private:
    // The line kept below the log on a terminal: the bar, or the search's attempt (empty: none).
    QString ProgressText() const;
    QString Prefixed(const QString& text) const;
    void DrawProgress();
    void EraseProgress();

    FILE* m_out;
    FILE* m_err;
    bool m_progressBar;
    bool m_oneTerminal;         // standard output and standard error on one terminal
    QStringList m_recentLines;  // the last lines shown
    QString m_prefix;
    QString m_stage;
    int m_percent = -1;
    QString m_search;
    bool m_progressShown = false;
    QElapsedTimer m_stageClock;
};
