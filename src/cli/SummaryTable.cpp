/*
 * Builds the plain-text summary of several R/W results: a header row, one row per result with
 * left-aligned fixed-width columns, and, when a wall time is given, ROM version columns and a
 * total line.
 */
#include "SummaryTable.h"

#include "workflow/FirmUpdate.h"

namespace {
// The stage column holds Japanese names: pad it by display columns, as the stage result lines are.
QString StageColumn(const QString& stage) {
    // Drops the last four characters of the stage result line, keeping its display-column padding
    // for the table cell.
    return StageResultLine(stage, true).chopped(4);
}

QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}
}  // namespace

QString SummaryTable(const QList<HostResult>& results, double wallSeconds) {
    const bool full = wallSeconds >= 0;
    // Starts at the width of the "result" header and grows to the longest outcome text.
    qsizetype resultWidth = 6;
    for (const HostResult& r : results) resultWidth = qMax(resultWidth, OutcomeText(r.outcome).size());
    const auto row = [full, resultWidth](const QString& host, const QString& result, const QString& stage,
                                         const QString& before, const QString& after, const QString& time) {
        // Negative field widths pad on the right, so every column stays left-aligned.
        QString line = QStringLiteral("%1  %2  %3  ")
                           .arg(host, -21)
                           .arg(result, -int(resultWidth))
                           .arg(StageColumn(stage));
        if (full)
            line += QStringLiteral("%1  %2  ").arg(before, -10).arg(after, -10);
        return line + time + QLatin1Char('\n');
    };
    QString table =
        QLatin1Char('\n') + row(QStringLiteral("host"), QStringLiteral("result"), QStringLiteral("stage"),
                                QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("time"));
    for (const HostResult& r : results)
        table +=
            row(r.Label(), OutcomeText(r.outcome), OrDash(r.stage), OrDash(r.romBefore), OrDash(r.romAfter),
                r.start.isNull() ? QStringLiteral("-") : QStringLiteral("%1s").arg(r.seconds, 0, 'f', 1));
    if (full)
        table += QStringLiteral("total %1s\n").arg(wallSeconds, 0, 'f', 1);
    return table;
}
