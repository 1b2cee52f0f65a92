#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <memory>

class QFile;

// Everything that crossed the simulated serial line, chunk by chunk, plus the device server's
// connection events. Kept in memory for tests and optionally written to a text file, one line
// per entry.
class SimTranscript {
  public:
    enum class Kind {
        ToDevice,    // from the TCP client to the device behind the serial line
        FromDevice,  // from the device to the TCP client
        Event,       // a connection accepted, refused or closed, a speed change, a unit reset
    };
    struct Entry {
        Kind kind = Kind::Event;
        qint64 timeUs = 0;      // since the transcript was created
        int lineBitRate = 0;    // the device server's serial speed
        int deviceBitRate = 0;  // the device's UART speed
        bool garbled = false;   // the two speeds differed: what arrived is not what was sent
        QByteArray sent;        // as the sender put it on the line
        QByteArray received;    // as the receiver got it (equal to `sent` unless garbled)
        QString text;           // events only
    };

    SimTranscript();
    ~SimTranscript();

    // Appends every further entry to `path` (created or truncated). False when it cannot be opened.
    bool OpenFile(const QString& path);
    // A long-running simulator writes to its file only; tests keep everything in memory (default).
    void SetKeepInMemory(bool keep) { m_keep = keep; }

    void AddChunk(Kind kind, int lineBitRate, int deviceBitRate, bool garbled, const QByteArray& sent,
                  const QByteArray& received);
    void AddEvent(const QString& text);

    const QList<Entry>& Entries() const { return m_entries; }
    // All bytes of one direction as they arrived, in order.
    QByteArray Received(Kind kind) const;
    void Clear() { m_entries.clear(); }

    // One text line: time, direction, speeds, the bytes (and what they became when garbled).
    static QString Format(const Entry& entry);

  private:
    void Add(Entry entry);

    QElapsedTimer m_clock;
    QList<Entry> m_entries;
    std::unique_ptr<QFile> m_file;
    bool m_keep = true;
};
