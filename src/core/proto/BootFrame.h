#pragma once

#include <QByteArray>
#include <QtGlobal>

// RX boot-mode frames: builders and the checksum. Pure functions, no I/O.
namespace BootFrame {
inline constexpr int kShortHeader = 2;  // response code, size
inline constexpr int kLongHeader = 5;   // response code, 4-byte size

// Two's complement of the 8-bit sum: the whole frame then adds up to 0 modulo 256.
quint8 Sum(const quint8* bytes, int count);
inline quint8 Sum(const QByteArray& bytes) {
    return Sum(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
}
}  // namespace BootFrame
