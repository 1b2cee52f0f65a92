#pragma once

#include <QDateTime>
#include <QString>

// One R/W to check or update: its device server's address and TCP port.
struct HostEntry {
    QString address;  // dotted decimal
    int port = 0;
};

// How one R/W's part of a run ended.
enum class Outcome {
    NotStarted,   // never started: the run stopped first (interrupt, canary, failure limit)
    Ok,           // updated (or, for `check`, found and accepted)
    Ng,           // failed at `stage`
    Skipped,      // already at the expected version: left as it was
    Ready,        // --dry-run: checked, would be updated
    Interrupted,  // stopped at once while at `stage`
};

// The result column's word for `outcome`, in the table and the report.
inline QString OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::NotStarted:
            return QStringLiteral("not started");
        case Outcome::Ok:
            return QStringLiteral("OK");
        case Outcome::Ng:
            return QStringLiteral("NG");
        case Outcome::Skipped:
            return QStringLiteral("SKIP");
        case Outcome::Ready:
            return QStringLiteral("READY");
        case Outcome::Interrupted:
            return QStringLiteral("interrupted");
    }
    return {};
}

// What one R/W's run left for the summary and the report.
struct HostResult {
    HostEntry host;
    Outcome outcome = Outcome::NotStarted;
    // NG: "udp", "check", "image", the update's stage name (書込設定 ... ベリファイ, "ROM Version") or
    // "version"; interrupted: the stage it was in; else empty.
    QString stage;
    QString model;
    QString romBefore;  // as the check read it from the R/W (empty in re-write mode)
    QString romAfter;   // as the restarted R/W told it
    QDateTime start;    // null when never started
    QDateTime end;
    double seconds = 0;

    // Ended as it should: updated, skipped by policy, or (dry run) ready.
    bool Passed() const {
        return outcome == Outcome::Ok || outcome == Outcome::Skipped || outcome == Outcome::Ready;
    }
    QString Label() const { return QStringLiteral("%1:%2").arg(host.address).arg(host.port); }
    // "OK", "NG ライト", "interrupted ライト", ...
    QString ResultText() const {
        const QString word = OutcomeText(outcome);
        return stage.isEmpty() ? word : word + QLatin1Char(' ') + stage;
    }
};
