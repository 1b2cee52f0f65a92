#include "journal/UpdateJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

#include "platform/FileLock.h"
#include "platform/Platform.h"

namespace {
constexpr char kFolder[] = "vq7update";
constexpr char kFileName[] = "journal.jsonl";
// Other holders keep the lock for a few writes; one that keeps it longer is stuck, and the update
// goes on without its line rather than wait for it.
constexpr int kLockWaitMs = 5000;
// A record is a few hundred bytes: a longer line is no record, and is not kept in memory.
constexpr qint64 kMaxLineBytes = 64 * 1024;
// The newest part of a file that is read, at least: a rotated journal stays well below.
constexpr qint64 kMinReadBytes = 8 * 1024 * 1024;

// The stages in the order an update passes them, with the names the log gives them.
struct StageName {
    const char* id;
    const char* name;
};
constexpr StageName kStages[] = {
    {kJournalProgMode, "プログラムモード"},
    {kJournalSetup, "書込設定"},
    {kJournalIdCheck, "ID照合"},
    {kJournalErase, "イレース"},
    {kJournalWrite, "ライト"},
    {kJournalVerify, "ベリファイ"},
    {kJournalRestart, "再起動"},
    {kJournalEnd, "終了"},
};

bool IsStage(const QString& id) {
    for (const StageName& s : kStages)
        if (id == QLatin1String(s.id))
            return true;
    return false;
}

QString Key(const QString& host, int port) {
    return host + QLatin1Char(':') + QString::number(port);
}
}  // namespace

QJsonObject JournalRecord::ToJson() const {
    QJsonObject o{
        // With the offset from UTC, so that the time stays right across a change of the clock.
        {QStringLiteral("time"), time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs)},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("run"), run},
        {QStringLiteral("stage"), stage},
        {QStringLiteral("model"), model},
        {QStringLiteral("rom_before"), romBefore},
        {QStringLiteral("speed_code"), speedCode},
        {QStringLiteral("image_crc"), QStringLiteral("%1").arg(imageCrc, 4, 16, QLatin1Char('0')).toUpper()},
        {QStringLiteral("image_size"), imageSize},
        {QStringLiteral("image"), imageName},
        {QStringLiteral("rewrite"), rewrite},
    };
    if (!result.isEmpty())
        o.insert(QStringLiteral("result"), result);
    if (!failedStage.isEmpty())
        o.insert(QStringLiteral("failed_stage"), failedStage);
    if (!romAfter.isEmpty())
        o.insert(QStringLiteral("rom_after"), romAfter);
    return o;
}

std::optional<JournalRecord> JournalRecord::FromJson(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    JournalRecord r;
    r.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    r.host = o.value(QStringLiteral("host")).toString();
    r.port = o.value(QStringLiteral("port")).toInt();
    r.stage = o.value(QStringLiteral("stage")).toString();
    // A line without these says nothing about any R/W.
    if (!r.time.isValid() || r.host.isEmpty() || r.port <= 0 || !IsStage(r.stage))
        return std::nullopt;
    r.run = o.value(QStringLiteral("run")).toString();
    r.model = o.value(QStringLiteral("model")).toString();
    r.romBefore = o.value(QStringLiteral("rom_before")).toString();
    r.speedCode = o.value(QStringLiteral("speed_code")).toInt(-1);
    if (r.speedCode < -1 || r.speedCode > 4)
        r.speedCode = -1;
    r.imageCrc = quint16(o.value(QStringLiteral("image_crc")).toString().toUInt(nullptr, 16));
    r.imageSize = qint64(o.value(QStringLiteral("image_size")).toDouble());
    r.imageName = o.value(QStringLiteral("image")).toString();
    r.rewrite = o.value(QStringLiteral("rewrite")).toBool();
    r.result = o.value(QStringLiteral("result")).toString();
    r.failedStage = o.value(QStringLiteral("failed_stage")).toString();
    r.romAfter = o.value(QStringLiteral("rom_after")).toString();
    return r;
}

QString JournalStageName(const QString& stage) {
    for (const StageName& s : kStages)
        if (stage == QLatin1String(s.id))
            return QString::fromUtf8(s.name);
    return stage;
}

bool IsUnfinished(const JournalRecord& r) {
    return IsStage(r.stage) && !(r.stage == QLatin1String(kJournalEnd) && r.result == QLatin1String("OK"));
}

UpdateJournal::UpdateJournal(const QString& path) : m_path(path) {}

QString UpdateJournal::DefaultPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QLatin1String(kFolder) + QLatin1Char('/') + QLatin1String(kFileName));
}

QString UpdateJournal::RotatedPath() const {
    const QFileInfo info(m_path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".1.") + info.suffix());
}

QString UpdateJournal::LockPath() const {
    return m_path + QStringLiteral(".lock");
}

bool UpdateJournal::Append(const JournalRecord& record, QString* error) {
    const QByteArray line = QJsonDocument(record.ToJson()).toJson(QJsonDocument::Compact) + '\n';
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    FileLock lock(LockPath());
    if (!lock.Lock(kLockWaitMs))
        return fail(lock.Error());
    if (QFileInfo(m_path).size() > m_rotateBytes) {
        QFile::remove(RotatedPath());
        QFile::rename(m_path, RotatedPath());
    }
    // Opened, written and synced under the lock: on Windows an append is a seek to the end and then
    // a write, which is one only while no other process writes, and a file another process holds
    // open cannot be moved aside.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return fail(file.errorString());
    // A line torn by a kill is ended first, so that this one stays whole and readable.
    QByteArray data = line;
    if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
        data.prepend('\n');
    if (file.write(data) != data.size() || !file.flush())
        return fail(file.errorString());
    if (!Platform::SyncToDisk(file.handle()))
        return fail(QStringLiteral("the disk did not take the line"));
    return true;
}

void UpdateJournal::ReadFile(const QString& path, QList<JournalRecord>& records,
                             QStringList* warnings) const {
    const auto warn = [warnings](const QString& text) {
        if (warnings)
            *warnings << text;
    };
    // Only a plain file: a pipe or a device would never end.
    const QFileInfo info(path);
    if (!info.exists())
        return;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("%1: not a readable file, skipped").arg(path));
        return;
    }
    // What was there when it was opened, and of that the newest part.
    const qint64 end = file.size();
    const qint64 limit = qMax(kMinReadBytes, 2 * m_rotateBytes);
    // Lines are numbered when the file is read from its start.
    const bool numbered = end <= limit;
    int lineNo = 0;
    if (!numbered) {
        file.seek(end - limit);
        file.readLine(kMaxLineBytes);  // the rest of a line cut by the start
        warn(QStringLiteral("%1: only the newest %2 MiB were read").arg(path).arg(limit / (1024 * 1024)));
    }
    while (file.pos() < end) {
        QByteArray line = file.readLine(kMaxLineBytes + 1);
        ++lineNo;
        if (line.isEmpty())
            break;
        bool tooLong = false;
        while (!line.endsWith('\n') && file.pos() < end) {
            // Past the limit: the rest of it is passed over, not kept.
            tooLong = true;
            line = file.readLine(kMaxLineBytes + 1);
            if (line.isEmpty())
                break;
        }
        line = line.trimmed();
        if (line.isEmpty() && !tooLong)
            continue;
        if (const auto r = tooLong ? std::nullopt : JournalRecord::FromJson(line))
            records.append(*r);
        else
            warn(QStringLiteral("%1%2: a damaged line was skipped")
                     .arg(path, numbered ? QStringLiteral(":%1").arg(lineNo) : QString()));
    }
}

QList<JournalRecord> UpdateJournal::ReadAll(QStringList* warnings) const {
    QList<JournalRecord> records;
    // Under the lock, so that a rotation does not happen between the two files. A journal whose
    // folder cannot take the lock's file is read all the same.
    FileLock lock(LockPath());
    if (QFileInfo::exists(QFileInfo(m_path).absolutePath()))
        lock.Lock(kLockWaitMs);
    for (const QString& path : {RotatedPath(), m_path}) ReadFile(path, records, warnings);
    return records;
}

QList<JournalRecord> UpdateJournal::LastStates(QStringList* warnings) const {
    const QList<JournalRecord> all = ReadAll(warnings);
    QList<JournalRecord> last;
    QSet<QString> seen;
    // Newest first: the journal is in time order, so the last line of each address wins.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const QString key = Key(it->host, it->port);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        last.append(*it);
    }
    return last;
}

std::optional<JournalRecord> UpdateJournal::LastState(const QString& host, int port,
                                                      QStringList* warnings) const {
    const QList<JournalRecord> all = ReadAll(warnings);
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->host == host && it->port == port)
            return *it;
    return std::nullopt;
}
