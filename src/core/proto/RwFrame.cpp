/*
 * Builds request frames for the R/W application and reads answer fields by fixed position. Build
 * lays out STX, a zero byte, the code, the length and the data, then ETX, appends the plain 8-bit
 * sum of all of that, and ends with CR.
 */
#include "proto/RwFrame.h"

namespace RwFrame {
quint8 Sum(const quint8* bytes, int count) {
    quint8 sum = 0;
    for (int i = 0; i < count; ++i) sum = quint8(sum + bytes[i]);
    return sum;
}

QByteArray Build(quint8 code, const QByteArray& data) {
    Q_ASSERT(data.size() <= 0xFF);
    QByteArray frame;
    frame.reserve(kOverhead + data.size());
    frame.append(char(kStx)).append('\0').append(char(code)).append(char(quint8(data.size())));
    frame.append(data).append(char(kEtx));
    // The sum is taken before SUM and CR are appended: ReadRomVersion's 02 00 4F 02 90 00 03 sums
    // to 0xE6.
    frame.append(char(Sum(frame)));
    frame.append(char(kCr));
    return frame;
}

QByteArray DousaModeSet(bool flag, quint8 b1, quint8 b2, quint8 b3, quint16 value16) {
    const char data[] = {
        char(flag ? kModeFlag : 0x00), char(b1), char(b2), char(b3), 0x01, char(value16 >> 8),
        char(value16 & 0xFF)};
    return Build(kCmdSet, QByteArray(data, sizeof data));
}

QByteArray ReadRomVersion() {
    const char data[] = {char(kSelRomVersion), 0x00};
    return Build(kCmdRead, QByteArray(data, sizeof data));
}

QByteArray ReadModelName() {
    return Build(kCmdRead, QByteArray(1, char(kSelModelName)));
}

QByteArray SetProgMode(const QByteArray& accessCode) {
    return Build(kCmdSet, QByteArray(1, char(kSelProgMode)) + accessCode);
}

quint8 ResultCode(const QByteArray& answer) {
    return answer.size() > kResultPos ? quint8(answer.at(kResultPos)) : 0;
}

bool Accepted(const QByteArray& answer) {
    return answer.size() > kResultPos && ResultCode(answer) == kAccepted;
}

QByteArray Text(const QByteArray& answer) {
    // The text needs positions 5 through 13 present; a shorter answer gives an empty array rather
    // than a partial text.
    return answer.size() >= kTextPos + kTextLen ? answer.mid(kTextPos, kTextLen) : QByteArray();
}
}  // namespace RwFrame
