#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "rollout/HostResult.h"

// An earlier report as a retry reads it: its rows by column name, the last row of each host
// (address and port) in place of any before it.
struct ReportRecord {
    using Row = QHash<QString, QString>;
    QList<Row> rows;

    // Reads `path`; false with `error` ("cannot read ...", "... is no report ...") when it cannot.
    bool Read(const QString& path, QString& error);
    // The hosts whose row is neither OK nor SKIP: never started, still running when the record was
    // last written, stopped, failed. False with `error` naming a row without a host and port.
    bool Unfinished(QList<HostEntry>& hosts, QString& error) const;
    // The image_sha256 values of its rows (empty where the report has no such column).
    QStringList ImageSha256s() const;
    // The row of `host`, if any.
    const Row* Find(const HostEntry& host) const;
    // When its rows were written for another image than `sha256` (of this run's; empty: not known):
    // "PATH was written for another image (image_sha256 X), not this run's (Y)"; else empty.
    QString OtherImage(const QString& path, const QString& sha256) const;
    // The rows a new report keeps when it takes this record's place: those of every host that is
    // not run again (`hosts`), so that the record stays whole.
    QList<Row> RowsBesides(const QList<HostEntry>& hosts) const;
};

// The report file, a CSV that tells the truth at every moment of a run: from the start a row for
// every R/W ("not started"), "running" once it starts, its result once it ends. The file is written
// whole at each change through a temporary file that replaces it only when complete, so a run that
// is killed or loses its terminal leaves a whole record, and the record a retry read is never cut
// short. UTF-8 with a byte-order mark, so a spreadsheet shows the Japanese stage names. Its fields
// are made harmless as CsvLine makes them. Rows may be set and saved from any thread: one thread
// writes at a time, and a save that waited for another's finds its rows written, or writes them all
// in one go, so R/Ws that start or end together wait for one or two writes, not one each.
class ReportFile {
  public:
    // The columns every row of a run shares.
    struct RunColumns {
        quint16 imageCrc = 0;
        QString imageSha256;  // of the image buffer, lower-case hexadecimal
        QString expectedVersion;
    };

    // Writes `path`: the header, the `kept` rows of an earlier record (as they were), then a
    // "not started" row for each of `hosts`; false (Error()) when it could not be written.
    bool Open(const QString& path, const RunColumns& run, const QList<HostEntry>& hosts,
              const QList<ReportRecord::Row>& kept = {});
    bool IsOpen() const;
    // The `host`-th row is now `r`, or, with `running`, the host has started and not ended yet.
    // False when the file could not be written (the first failure is kept for Error()).
    bool Write(int host, const HostResult& r, bool running = false);
    // The same without writing the file yet: several rows that change at once, then one Save().
    void Set(int host, const HostResult& r, bool running = false);
    // Writes the file with every row as it stands, if any changed since the last write; returns
    // once the rows set before the call are in the file (or could not be written).
    bool Save();
    // Writes what is left; no row is written after it. False when a row could not be written.
    bool Close();
    bool Failed() const;
    // "cannot write FILE: why".
    QString Error() const;

    // The result column of a host that has started and not ended yet.
    static QString RunningText() { return QStringLiteral("running"); }
    static QStringList Columns();
    static QString Header();
    QString Row(const HostResult& r, bool running = false) const;
    // The fields of one line of such a file (quotes undone).
    static QStringList ParseLine(const QString& line);

  private:
    mutable QMutex m_rowsMutex;  // guards everything below but m_written
    QMutex m_fileMutex;          // one writer at a time; taken before m_rowsMutex
    QString m_path;
    RunColumns m_run;
    QStringList m_kept;  // lines
    QStringList m_rows;  // lines, one per host of this run
    QString m_error;
    quint64 m_version = 0;  // counts the changes of the rows
    quint64 m_written = 0;  // the version in the file (under m_fileMutex)
};
