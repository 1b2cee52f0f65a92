#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "HostResult.h"

// The --report file, a CSV that a run keeps current: its header when the run starts, then one row
// per R/W as the R/W ends, each handed to the system at once, so a run that is killed or loses its
// terminal still leaves the rows of every R/W that ended. UTF-8 with a byte-order mark, so a
// spreadsheet shows the Japanese stage names. Not thread-safe: the runner calls it under its lock.
class ReportFile {
  public:
    // The columns every row of a run shares.
    struct RunColumns {
        quint16 imageCrc = 0;
        QString imageSha256;  // of the image buffer, lower-case hexadecimal
        QString expectedVersion;
    };

    // Creates (truncates) `path` and writes the header; false (Error()) when either failed.
    bool Open(const QString& path, const RunColumns& run);
    bool IsOpen() const { return m_file.isOpen(); }
    // One row; false when it did not reach the file (the first failure is kept for Error()).
    bool Write(const HostResult& r);
    // False when a row or the close failed.
    bool Close();
    bool Failed() const { return !m_error.isEmpty(); }
    // "cannot write FILE: why".
    QString Error() const { return m_error; }

    static QString Header();
    QString Row(const HostResult& r) const;
    // The fields of one line of such a file (quotes undone).
    static QStringList ParseLine(const QString& line);

  private:
    bool Put(const QString& text);

    QFile m_file;
    RunColumns m_run;
    QString m_error;
};
