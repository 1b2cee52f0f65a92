#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdio>

// The output of a fleet run, shared by the threads that run its R/Ws (every call is thread-safe).
// Piped or redirected: each log line whole, prefixed with its R/W's address, never interleaved with
// another. On a terminal: the log lines scroll above a block of one progress line per R/W (stage,
// percentage, time left) that is redrawn in place.
class FleetConsole {
  public:
    FleetConsole(FILE* out, FILE* err, bool terminal, const QStringList& hosts);

    // In place of a host: a line about the run as a whole.
    static constexpr int kProcess = -1;

    void Line(int host, const QString& text);     // a log line (standard output)
    void Message(int host, const QString& text);  // a message for the user (standard error)
    // The R/W's stage and the percentage done within it (-1: none shown).
    void Status(int host, const QString& stage, int percent);
    void Done(int host, bool ok, const QString& failedStage);
    // Draws the block a last time and leaves it where it is.
    void Close();

  private:
    struct Row {
        QString stage;
        int percent = -1;
        QElapsedTimer clock;  // since the stage began
    };
    void Write(FILE* f, const QString& text);
    // One whole line under `host`'s name, to `f`.
    void Emit(FILE* f, int host, const QString& text);
    // `above` (whole lines) goes to `f` above the block; the block is drawn again below.
    void Redraw(FILE* f, const QString& above);
    QString RowText(int host) const;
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
