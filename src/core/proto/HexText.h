#pragma once

#include <QByteArray>
#include <QString>

// Byte dumps as the log shows them: every byte as two upper-case hex digits and one blank.
QString HexBytes(const quint8* data, int count);
inline QString HexBytes(const QByteArray& data) {
    return HexBytes(reinterpret_cast<const quint8*>(data.constData()), int(data.size()));
}
QString Hex2(quint32 value);  // "0A"
QString Hex4(quint32 value);  // "00FF"
QString Hex8(quint32 value);  // "FFFFB800"
