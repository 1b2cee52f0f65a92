/*
 * Records each chunk and event as an Entry stamped with the microseconds since construction. When
 * a file is open, the entry is written to it at once as one formatted line, and it is also kept in
 * memory unless that was turned off. Received and Format read the stored entries back.
 */
#include "SimTranscript.h"

#include <QFile>

#include "proto/HexText.h"

SimTranscript::SimTranscript() {
    m_clock.start();
}

SimTranscript::~SimTranscript() = default;

bool SimTranscript::OpenFile(const QString& path) {
    // The current file is replaced only after the new one has opened, so a failed open leaves an
    // earlier file in use.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    m_file = std::move(file);
    return true;
}

void SimTranscript::AddChunk(Kind kind, int lineBitRate, int deviceBitRate, bool garbled,
                             const QByteArray& sent, const QByteArray& received) {
    Entry e;
    e.kind = kind;
    e.lineBitRate = lineBitRate;
    e.deviceBitRate = deviceBitRate;
    e.garbled = garbled;
    e.sent = sent;
    e.received = received;
    Add(std::move(e));
}

void SimTranscript::AddEvent(const QString& text) {
    Entry e;
    e.text = text;
    Add(std::move(e));
}

void SimTranscript::Add(Entry entry) {
    // The time is stamped here rather than by callers, so every entry uses the one clock started
    // in the constructor.
    entry.timeUs = m_clock.nsecsElapsed() / 1000;
    if (m_file) {
        m_file->write(Format(entry).toUtf8() + '\n');
        // A transcript is read while the simulator runs, and after it was killed.
        m_file->flush();
    }
    if (m_keep)
        m_entries.append(std::move(entry));
}

QByteArray SimTranscript::Received(Kind kind) const {
    QByteArray all;
    for (const Entry& e : m_entries)
        if (e.kind == kind)
            all += e.received;
    return all;
}

QString SimTranscript::Format(const Entry& entry) {
    // Milliseconds with three decimals, right-aligned in 12 characters: a timeUs of 1234567 gives
    // "    1234.567".
    const QString time = QStringLiteral("%1").arg(double(entry.timeUs) / 1000.0, 12, 'f', 3);
    if (entry.kind == Kind::Event)
        return time + QStringLiteral(" -- ") + entry.text;
    const QString dir =
        entry.kind == Kind::ToDevice ? QStringLiteral("TCP->R/W") : QStringLiteral("R/W->TCP");
    QString line = QStringLiteral("%1 %2 line %3 device %4 ")
                       .arg(time, dir)
                       .arg(entry.lineBitRate, 6)
                       .arg(entry.deviceBitRate, 6);
    line += HexBytes(entry.sent).trimmed();
    if (entry.garbled)
        line += QStringLiteral(" => garbled: ") + HexBytes(entry.received).trimmed();
    return line;
}
