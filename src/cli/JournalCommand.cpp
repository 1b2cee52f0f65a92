#include "JournalCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iterator>

#include "CliText.h"
#include "journal/UpdateJournal.h"
#include "workflow/FirmUpdate.h"

namespace {

void Put(FILE* f, const QString& text) {
    fputs(text.toUtf8().constData(), f);
}

QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// A column of Japanese stage names, padded by the columns a terminal gives them.
QString Padded(const QString& text, int columns) {
    return text + QString(qMax(0, columns - DisplayColumns(text)), QLatin1Char(' '));
}

// OK, NG (an update that ended so), or unfinished (the record stops in the middle of a stage); the
// stage that failed or that the record stops at.
QString Result(const JournalRecord& r) {
    if (!IsUnfinished(r))
        return QStringLiteral("OK");
    return r.stage == QLatin1String(kJournalEnd) ? r.result : QStringLiteral("unfinished");
}

QString Stage(const JournalRecord& r) {
    if (!IsUnfinished(r))
        return QString();
    return r.stage == QLatin1String(kJournalEnd) ? r.failedStage : JournalStageName(r.stage);
}

QString Row(const QStringList& cells) {
    // Every column but the last (the time) padded; the image name is often short.
    static const int kWidths[] = {21, 10, 16, 10, 10, 4, 12};
    QString line;
    for (int i = 0; i < cells.size(); ++i)
        line += i < int(std::size(kWidths)) ? Padded(cells.at(i), kWidths[i]) + QStringLiteral("  ")
                                            : cells.at(i);
    return line.trimmed() + QLatin1Char('\n');
}

}  // namespace

int RunJournal(const Options& o, const UpdateJournal& journal, FILE* out, FILE* err) {
    QStringList warnings;
    QList<JournalRecord> records;
    for (const JournalRecord& r : journal.LastStates(&warnings))
        if ((o.journalHost.isEmpty() || r.host == o.journalHost) &&
            (o.journalPort == 0 || r.port == o.journalPort))
            records << r;
    for (const QString& w : warnings) Put(err, Cli::tr("vq7update-cli: warning: %1\n").arg(w));

    if (o.json) {
        QJsonArray array;
        for (const JournalRecord& r : records) array.append(r.ToJson());
        QString json = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        if (!json.endsWith(QLatin1Char('\n')))
            json += QLatin1Char('\n');
        Put(out, json);
    }
    if (records.isEmpty()) {
        // With --json the array (empty) is the output; the note goes beside it.
        Put(o.json ? err : out,
            (o.journalHost.isEmpty()
                 ? Cli::tr("no update recorded in %1\n").arg(journal.Path())
                 : Cli::tr("no update recorded for %1 in %2\n").arg(o.journalHost, journal.Path())));
        return kExitOk;
    }
    if (o.json)
        return kExitOk;
    Put(out, Row({QStringLiteral("device server"), QStringLiteral("result"), QStringLiteral("stage"),
                  QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("crc"),
                  QStringLiteral("image"), QStringLiteral("time")}));
    for (const JournalRecord& r : records)
        Put(out,
            Row({QStringLiteral("%1:%2").arg(r.host).arg(r.port), Result(r), OrDash(Stage(r)),
                 OrDash(r.romBefore), OrDash(r.romAfter),
                 QStringLiteral("%1").arg(r.imageCrc, 4, 16, QLatin1Char('0')).toUpper(), OrDash(r.imageName),
                 r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}));
    return kExitOk;
}
