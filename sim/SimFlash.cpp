#include "SimFlash.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include "proto/Crc16.h"

namespace {
// File layout: magic, format version, RomStart, completion flag, from format 2 on the application's
// bit rate and ROM version, then the content as one byte array. The content stays last, so a
// script can compare the file's tail with an image.
constexpr quint32 kMagic = 0x56513746;  // "VQ7F"
constexpr quint32 kFormatFlashOnly = 1;
constexpr quint32 kFormat = 2;
// The 0x9F CRC ends below the top 16 KiB, which hold the R/W's own start-up code.
constexpr quint32 kCrcEnd = 0xFFFFBFFFu;
}  // namespace

SimFlash::SimFlash(quint32 romStart)
    : m_start(romStart), m_data(qsizetype(0xFFFFFFFFu - romStart) + 1, char(0xFF)) {}

quint16 SimFlash::Crc() const {
    if (m_start > kCrcEnd)
        return Crc16::X25(nullptr, 0);
    const qsizetype count = qMin<qsizetype>(qsizetype(kCrcEnd - m_start) + 1, m_data.size());
    return Crc16::X25(reinterpret_cast<const quint8*>(m_data.constData()), count);
}

bool SimFlash::Save(const QString& path, const SimRwSettings& settings) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out << kMagic << kFormat << m_start << m_programComplete << qint32(settings.appBitRate)
        << settings.romVersion << m_data;
    return out.status() == QDataStream::Ok && file.commit();
}

bool SimFlash::Load(const QString& path, SimRwSettings& settings) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    quint32 magic = 0, format = 0, start = 0;
    bool complete = false;
    in >> magic >> format >> start >> complete;
    if (magic != kMagic || (format != kFormatFlashOnly && format != kFormat))
        return false;
    SimRwSettings kept = settings;
    if (format == kFormat) {
        qint32 bitRate = 0;
        in >> bitRate >> kept.romVersion;
        if (bitRate <= 0)
            return false;
        kept.appBitRate = bitRate;
    }
    QByteArray data;
    in >> data;
    if (in.status() != QDataStream::Ok || data.size() != qsizetype(0xFFFFFFFFu - start) + 1)
        return false;
    m_start = start;
    m_programComplete = complete;
    m_data = data;
    settings = kept;
    return true;
}
