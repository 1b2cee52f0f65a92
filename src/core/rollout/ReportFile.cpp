/*
 * Keeps a roll-out's CSV report on disk and reads an earlier one back. ReportFile holds, under a
 * rows mutex, one CSV line per host plus rows kept from an earlier report. Set changes a host's
 * line and bumps a version counter. Save rewrites the whole file, with a byte order mark and the
 * header, only when that version differs from the last one written, and a file mutex lets one
 * writer at a time. Open must come first: before it and after Close, Set does nothing and Save
 * returns false. ReportRecord reads a report into rows keyed by column name, from which the retry
 * hosts, the image hashes and the rows to keep are taken.
 */
#include "rollout/ReportFile.h"

#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

#include "proto/CsvText.h"
#include "rollout/Rollout.h"

namespace {
// Five attempts with four 40 ms pauses between them: a file held open briefly gets about 160 ms
// before the save gives up.
constexpr int kSaveAttempts = 5;
constexpr int kSaveRetryMs = 40;
const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kHost = QStringLiteral("host");
const QString kPort = QStringLiteral("port");
const QString kResult = QStringLiteral("result");
const QString kSha256 = QStringLiteral("image_sha256");

QString Ipv4Text(const QString& text) {
    const QHostAddress a(text.trimmed());
    return a.protocol() == QAbstractSocket::IPv4Protocol ? a.toString() : QString();
}
}  // namespace

// The file's column order: Row emits its fields in this same order, and Open lays kept rows out by
// these names, so a column added here must be added to Row as well.
QStringList ReportFile::Columns() {
    return {kHost,
            kPort,
            QStringLiteral("model"),
            QStringLiteral("rom_version_before"),
            QStringLiteral("rom_version_after"),
            kResult,
            QStringLiteral("failed_stage"),
            QStringLiteral("start"),
            QStringLiteral("end"),
            QStringLiteral("seconds"),
            QStringLiteral("image_crc"),
            kSha256,
            QStringLiteral("expected_version")};
}

QString ReportFile::Header() {
    return CsvLine(Columns());
}

// While running, the result column shows RunningText() and the stage, end and seconds stay empty;
// an ended row with 12.34 seconds shows "12.3", and a CRC of 0xab shows "00AB".
QString ReportFile::Row(const HostResult& r, bool running) const {
    const bool started = !r.start.isNull();
    const bool ended = started && !running;
    return CsvLine({r.host.address, QString::number(r.host.port), r.model, r.romBefore, r.romAfter,
                    running ? RunningText() : OutcomeText(r.outcome), running ? QString() : r.stage,
                    started ? r.start.toString(kTime) : QString(), ended ? r.end.toString(kTime) : QString(),
                    ended ? QString::number(r.seconds, 'f', 1) : QString(),
                    QStringLiteral("%1").arg(m_run.imageCrc, 4, 16, QLatin1Char('0')).toUpper(),
                    m_run.imageSha256, m_run.expectedVersion});
}

// A quote toggles quoting, and a doubled quote inside quotes is one literal quote: a,"b,""c"""
// splits into a and b,"c". An empty line gives one empty field.
QStringList ReportFile::ParseLine(const QString& line) {
    QStringList fields(1);
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
            fields.last() += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

// Kept rows are rewritten in this run's columns, empty where the earlier report lacked one,
// followed by a not-started row for each host. Save is called only after this block's lock is
// released, because Save takes the rows mutex itself.
bool ReportFile::Open(const QString& path, const RunColumns& run, const QList<HostEntry>& hosts,
                      const QList<ReportRecord::Row>& kept) {
    {
        QMutexLocker lock(&m_rowsMutex);
        m_path = path;
        m_run = run;
        m_error.clear();
        m_kept.clear();
        m_rows.clear();
        const QStringList columns = Columns();
        for (const ReportRecord::Row& row : kept) {
            QStringList fields;
            for (const QString& c : columns) fields << row.value(c);
            m_kept << CsvLine(fields);
        }
        for (const HostEntry& h : hosts) {
            HostResult r;
            r.host = h;
            m_rows << Row(r);
        }
        ++m_version;
    }
    return Save();
}

bool ReportFile::IsOpen() const {
    QMutexLocker lock(&m_rowsMutex);
    return !m_path.isEmpty();
}

bool ReportFile::Failed() const {
    QMutexLocker lock(&m_rowsMutex);
    return !m_error.isEmpty();
}

QString ReportFile::Error() const {
    QMutexLocker lock(&m_rowsMutex);
    return m_error;
}

bool ReportFile::Write(int host, const HostResult& r, bool running) {
    Set(host, r, running);
    return Save();
}

// `host` must index the hosts given to Open. The version only moves when the line changes, so an
// identical write costs no disk write.
void ReportFile::Set(int host, const HostResult& r, bool running) {
    QMutexLocker lock(&m_rowsMutex);
    if (m_path.isEmpty())
        return;
    const QString line = Row(r, running);
    if (m_rows.at(host) != line) {
        m_rows[host] = line;
        ++m_version;
    }
}

// Locks are taken file mutex first, then rows mutex. The bytes are built under the rows lock and
// written outside it, so workers can Set while the disk is busy; an unchanged version returns the
// earlier error state.
bool ReportFile::Save() {
    QMutexLocker writer(&m_fileMutex);
    QString path;
    QByteArray bytes;
    quint64 version = 0;
    {
        QMutexLocker lock(&m_rowsMutex);
        if (m_path.isEmpty())
            return false;
        if (m_version == m_written)
            return m_error.isEmpty();
        path = m_path;
        version = m_version;
        bytes =
            (QStringLiteral("\uFEFF") + Header() + m_kept.join(QString()) + m_rows.join(QString())).toUtf8();
    }
    // Replaced whole or not at all: a kill at any moment leaves the last complete record. On Windows
    // the replace fails while another program has the file open for a moment (a virus scanner, a
    // spreadsheet's preview, a reader of the record), so it is tried again briefly before giving up.
    bool ok = false;
    QString error;
    for (int attempt = 0; attempt < kSaveAttempts && !ok; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kSaveRetryMs);
        QSaveFile f(path);
        // A write that the disk refused shows at the flush; commit would put an empty file in place.
        ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && f.commit();
        if (!ok)
            error = f.errorString();
    }
    // Recorded even on failure, so the same content is not retried until a later Set changes it.
    // Only the first error is kept, and it makes every later Save return false.
    m_written = version;
    QMutexLocker lock(&m_rowsMutex);
    if (!ok && m_error.isEmpty())
        m_error = Rollout::tr("cannot write %1: %2").arg(path, error);
    return m_error.isEmpty();
}

// Saves any pending change, then clears the path so later Set and Save calls do nothing. False if
// any save of this run failed.
bool ReportFile::Close() {
    const bool ok = !IsOpen() || Save();
    QMutexLocker lock(&m_rowsMutex);
    m_path.clear();
    return ok && m_error.isEmpty();
}

// Blank lines are dropped, so the "#line" number counts only non-blank lines, with the header as
// 1. A later row for the same host:port replaces the earlier one in its place.
bool ReportRecord::Read(const QString& path, QString& error) {
    rows.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = Rollout::tr("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Split by hand, not by a regular expression: Qt keeps a JIT stack per thread for those, and
    // a MinGW build then hangs at its end once a worker thread has matched one.
    QStringList lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << line.toString();
    }
    const QStringList head = lines.isEmpty() ? QStringList() : ReportFile::ParseLine(lines.first());
    if (!head.contains(kHost) || !head.contains(kPort) || !head.contains(kResult)) {
        error = Rollout::tr("%1 is no --report file: its first line names no host, port and result columns")
                    .arg(path);
        return false;
    }
    QHash<QString, qsizetype> index;  // "address:port" -> its row
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = ReportFile::ParseLine(lines.at(i));
        Row row;
        for (qsizetype c = 0; c < head.size(); ++c) row.insert(head.at(c), fields.value(c));
        // The line it came from, for a message about it.
        row.insert(QStringLiteral("#line"), QString::number(i + 1));
        const QString key = row.value(kHost) + QLatin1Char(':') + row.value(kPort);
        if (const auto at = index.constFind(key); at != index.constEnd()) {
            rows[*at] = row;
        } else {
            index.insert(key, rows.size());
            rows << row;
        }
    }
    return true;
}

// Every row whose result is neither OK nor SKIP is taken, including not started, NG, READY,
// interrupted or an empty result. The first row without a valid IPv4 address and a port from 1 to
// 65535 stops the read, and `hosts` then holds the rows before it.
bool ReportRecord::Unfinished(QList<HostEntry>& hosts, QString& error) const {
    hosts.clear();
    for (const Row& row : rows) {
        const QString result = row.value(kResult);
        if (result == OutcomeText(Outcome::Ok) || result == OutcomeText(Outcome::Skipped))
            continue;
        const QString address = Ipv4Text(row.value(kHost));
        bool ok = false;
        const int port = row.value(kPort).toInt(&ok);
        if (address.isEmpty() || !ok || port < 1 || port > 65535) {
            error = Rollout::tr("%1: no host and port in this row").arg(row.value(QStringLiteral("#line")));
            return false;
        }
        hosts.append({address, port});
    }
    return true;
}

// The distinct non-empty hashes, in row order.
QStringList ReportRecord::ImageSha256s() const {
    QStringList values;
    for (const Row& row : rows)
        if (const QString v = row.value(kSha256); !v.isEmpty() && !values.contains(v))
            values << v;
    return values;
}

const ReportRecord::Row* ReportRecord::Find(const HostEntry& host) const {
    for (const Row& row : rows)
        if (row.value(kHost) == host.address && row.value(kPort) == QString::number(host.port))
            return &row;
    return nullptr;
}

// Empty when no hash is given, no row records one, or every row records exactly this one;
// otherwise the message lists all the recorded hashes.
QString ReportRecord::OtherImage(const QString& path, const QString& sha256) const {
    const QStringList images = ImageSha256s();
    if (sha256.isEmpty() || images.isEmpty() || images == QStringList{sha256})
        return {};
    return Rollout::tr("%1 was written for another image (image_sha256 %2), not this run's (%3)")
        .arg(path, images.join(QStringLiteral(", ")), sha256);
}

QList<ReportRecord::Row> ReportRecord::RowsBesides(const QList<HostEntry>& hosts) const {
    QList<Row> kept;
    for (const Row& row : rows) {
        const bool again =
            std::any_of(hosts.cbegin(), hosts.cend(), [&](const HostEntry& h) { return Find(h) == &row; });
        if (!again)
            kept << row;
    }
    return kept;
}
