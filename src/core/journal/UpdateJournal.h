#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QJsonObject;

// One line of the journal: where one update at one device server stood when the line was written.
// Every line carries the whole record, so the last line of an update tells everything about it.
struct JournalRecord {
    QDateTime time;
    QString host;  // the device server's address and TCP port
    int port = 0;
    QString run;    // the update this line belongs to
    QString stage;  // kJournal... below: the stage about to start, or kJournalEnd
    QString model;  // the R/W's model and ROM version before the update (trimmed)
    QString romBefore;
    int speedCode = -1;  // the application's XPortSpeedCode before the update; -1 unknown
    quint16 imageCrc = 0;
    qint64 imageSize = 0;
    QString imageName;  // the file's name, or "built-in"
    bool rewrite = false;
    QString result;       // with kJournalEnd: "OK" or "NG"
    QString failedStage;  // with "NG": the stage name of the result line that said NG
    QString romAfter;     // with "OK": the version the restarted R/W told

    QJsonObject ToJson() const;
    // Empty for a line that is no record (torn, edited, another program's).
    static std::optional<JournalRecord> FromJson(const QByteArray& line);
};

// Stage identifiers, in the order an update passes them.
inline constexpr char kJournalProgMode[] = "progmode";  // the program-mode request is sent next
inline constexpr char kJournalSetup[] = "setup";
inline constexpr char kJournalIdCheck[] = "idcheck";
inline constexpr char kJournalErase[] = "erase";
inline constexpr char kJournalWrite[] = "write";
inline constexpr char kJournalVerify[] = "verify";
inline constexpr char kJournalRestart[] = "restart";
inline constexpr char kJournalEnd[] = "end";

// The stage as the user knows it from the log ("ライト", "ID照合", ...).
QString JournalStageName(const QString& stage);

// True when the record's update got past the program-mode request and did not end OK: the R/W may
// be waiting in its boot program with a half-written flash.
bool IsUnfinished(const JournalRecord& r);

// The record of every update on this PC: append-only JSON Lines, one line per stage change, each
// line on the disk before its stage starts. A torn last line (a kill, a power cut of the PC) is
// skipped when reading. The file is rotated past a few MiB (one older file is kept). Appends,
// rotation and reads take one lock beside the file (FileLock, freed by the system when a holder
// dies), shared by every thread and process that uses the journal: the window, the command line,
// the fleet. Reading is bounded: only the newest few MiB of each file, and no line past a limit.
class UpdateJournal {
  public:
    explicit UpdateJournal(const QString& path = DefaultPath());

    // journal.jsonl in the tool's folder of the user's local application data (XDG_DATA_HOME on
    // Linux, %LOCALAPPDATA% on Windows); the window and the command line share it.
    static QString DefaultPath();
    QString Path() const { return m_path; }
    void SetRotateBytes(qint64 bytes) { m_rotateBytes = bytes; }

    // Appends one line and syncs it to the disk; false (with `error`) when that failed.
    bool Append(const JournalRecord& record, QString* error = nullptr);

    // Every record, oldest first; `warnings` gets a line for each line that was skipped, and one
    // for each file whose oldest part was left unread.
    QList<JournalRecord> ReadAll(QStringList* warnings = nullptr) const;
    // The newest record of each device server (address and port), newest first.
    QList<JournalRecord> LastStates(QStringList* warnings = nullptr) const;
    std::optional<JournalRecord> LastState(const QString& host, int port,
                                           QStringList* warnings = nullptr) const;

    // The lock's file, beside the journal (never rotated).
    QString LockPath() const;

  private:
    QString RotatedPath() const;
    void ReadFile(const QString& path, QList<JournalRecord>& records, QStringList* warnings) const;

    QString m_path;
    qint64 m_rotateBytes = 4 * 1024 * 1024;
};
