/*
 * Formats bytes and fixed-width values as upper-case hex for the log; Hex2 and Hex4 mask first, so
 * a wider value keeps only its low byte or word, and HexN pads with leading zeros.
 */
#include "proto/HexText.h"

namespace {
QString HexN(quint32 value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}
}  // namespace

QString HexBytes(const quint8* data, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        out += QLatin1Char(kDigits[data[i] >> 4]);
        out += QLatin1Char(kDigits[data[i] & 0x0F]);
        out += QLatin1Char(' ');
    }
    return out;
}

QString Hex2(quint32 value) { return HexN(value & 0xFF, 2); }
QString Hex4(quint32 value) { return HexN(value & 0xFFFF, 4); }
QString Hex8(quint32 value) { return HexN(value, 8); }
