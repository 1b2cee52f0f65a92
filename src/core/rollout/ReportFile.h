#pragma once

#include <QHash>
#include <QList>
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
};

// The report file, a CSV that tells the truth at every moment of a run: from the start a row for
// every R/W ("not started"), "running" once it starts, its result once it ends. The file is written
// whole at each change through a temporary file that replaces it only when complete, so a run that
// is killed or loses its terminal leaves a whole record, and the record a retry read is never cut
// short. UTF-8 with a byte-order mark, so a spreadsheet shows the Japanese stage names. Its fields
// are made harmless as CsvLine makes them. Not thread-safe:
// the roll-out calls it under its lock.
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
    bool IsOpen() const { return !m_path.isEmpty(); }
    // The `host`-th row is now `r`, or, with `running`, the host has started and not ended yet.
    // False when the file could not be written (the first failure is kept for Error()).
    bool Write(int host, const HostResult& r, bool running = false);
    // False when a row could not be written.
    bool Close();
    bool Failed() const { return !m_error.isEmpty(); }
    // "cannot write FILE: why".
    QString Error() const { return m_error; }

    // The result column of a host that has started and not ended yet.
    static QString RunningText() { return QStringLiteral("running"); }
    static QStringList Columns();
    static QString Header();
    QString Row(const HostResult& r, bool running = false) const;
    // The fields of one line of such a file (quotes undone).
    static QStringList ParseLine(const QString& line);

  private:
    bool Save();

    QString m_path;
    RunColumns m_run;
    QStringList m_kept;  // lines
    QStringList m_rows;  // lines, one per host of this run
    QString m_error;
};
