#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "rollout/HostResult.h"
#include "rollout/RolloutView.h"

// The output of a fleet run, shared by the threads that run its R/Ws (every call is thread-safe).
// Piped or redirected: each log line whole, prefixed with its R/W's address, never interleaved with
// another. On a terminal: the log lines scroll above a block that is redrawn in place: one progress
// line per R/W (stage, percentage, time left) while they all fit the window; with more R/Ws than
// lines, one line of counts and the running R/Ws only, and each R/W that ends NG says so in a line
// of its own above the block, where it stays.
class FleetConsole : public RolloutView {
  public:
    FleetConsole(FILE* out, FILE* err, bool terminal, const QStringList& hosts);

    // In place of a host: a line about the run as a whole.
    static constexpr int kProcess = -1;

    void Line(int host, const QString& text);     // a log line (standard output)
    void Message(int host, const QString& text);  // a message for the user (standard error)
    // RolloutView: what the R/Ws' faces and the roll-out report.
    void Notice(const QString& text) override { Message(kProcess, text); }
    void HostProgress(int host, const Progress& p) override { Status(host, p.stage, p.percent); }
    void HostLine(int host, const QString& line, bool message) override {
        message ? Message(host, line) : Line(host, line);
    }
    void HostEnded(int host, const HostResult& r) override { Done(host, r); }
    // The R/W's stage and the percentage done within it (-1: none shown).
    void Status(int host, const QString& stage, int percent);
    // The R/W's end, as its result says (told twice, it is shown once).
    void Done(int host, const HostResult& r);
    // Draws the block a last time and leaves it where it is.
    void Close();

  private:
    struct Row {
        enum class State { Waiting, Running, Done } state = State::Waiting;
        Outcome outcome = Outcome::NotStarted;
        QString stage;
        int percent = -1;
        QElapsedTimer clock;  // since the stage began
    };
    void Write(FILE* f, const QString& text);
    // One whole line under `host`'s name, to `f`.
    void Emit(FILE* f, int host, const QString& text);
    // `above` (whole lines) goes to `f` above the block; the block is drawn again below.
    void Redraw(FILE* f, const QString& above);
    // The block lines the terminal's window has room for now.
    int Room() const;
    // The block as it fits the window: every R/W's line, or the counts and the running R/Ws.
    QStringList Block() const;
    QString RowText(int host) const;
    QString CountsText() const;
    QString Prefixed(int host, const QString& text) const;

    QMutex m_mutex;
    FILE* m_out;
    FILE* m_err;
    bool m_terminal;
    QStringList m_hosts;
    QList<Row> m_rows;
    int m_drawn = 0;  // block lines on the screen below the cursor's line
    QElapsedTimer m_lastDraw;
};
