#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where one R/W of the fleet window stands.
enum class FleetResult {
    NotRun,       // 未実行: never started (or stopped before its turn)
    Waiting,      // picked for the run, not started yet
    Running,      // its check or update runs now
    Ok,           // updated, or (check) found and accepted
    Ng,           // failed at `stage`
    Skipped,      // already at the expected version
    Interrupted,  // stopped at once while at `stage`
};

// One R/W of the fleet window: what the table shows of it, and its log lines.
struct FleetRow {
    QString address;
    int port = 0;
    bool selected = true;
    QString model;
    QString romBefore;
    QString stage;     // the stage it is in (running) or failed at (NG, interrupted), as the run names it
    int percent = -1;  // the running stage's progress; -1 none
    FleetResult result = FleetResult::NotRun;
    QString romAfter;
    QDateTime start;      // null: never started
    double seconds = 0;   // when ended
    bool cutOff = false;  // the journal says its last update was cut off
    QStringList log;

    QString Label() const { return QStringLiteral("%1:%2").arg(address).arg(port); }
    bool Running() const { return result == FleetResult::Running; }
};

// A stage as the run names it ("check", "ライト", "ROM Version", ...), in the window's words.
QString FleetStageText(const QString& stage);
// The result column: "OK", "NG ライト", "SKIP", "未実行", "中断 イレース", ...
QString FleetResultText(const FleetRow& row);
