/*
 * Builds boot-mode request and answer frames as byte arrays. Most requests go through Sized, which
 * puts the code and a one-byte length before the data. WithSum then appends the checksum computed
 * over every byte before it. Be16 and Be32 give the big-endian multi-byte fields, and Long uses a
 * 4-byte length for data too long for one byte.
 */
#include "proto/BootFrame.h"

namespace BootFrame {
namespace {
// The checksum covers every byte already in the frame, so it must be appended last.
QByteArray WithSum(QByteArray frame) {
    frame.append(char(Sum(frame)));
    return frame;
}

// 0x71 and 0x77 carry 0x01 and the low three bytes of the address.
QByteArray LockBitData(quint32 address) {
    // 0x00FFE000 gives Be32 bytes 00 FF E0 00; mid(1) keeps FF E0 00, so the data are 01 FF E0 00.
    return QByteArray(1, char(0x01)) + Be32(address).mid(1);
}
}  // namespace

quint8 Sum(const quint8* bytes, int count) {
    quint8 sum = 0;
    for (int i = 0; i < count; ++i) sum = quint8(sum + bytes[i]);
    // For bytes 0x10 0x04 the sum is 0x14 and the result 0xEC; 0x14 + 0xEC = 0x100, which is 0
    // modulo 256.
    return quint8(~sum + 1);
}

QByteArray Be16(quint16 value) {
    const char bytes[] = {char(value >> 8), char(value)};
    return QByteArray(bytes, 2);
}

QByteArray Be32(quint32 value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

quint32 ReadBe32(const quint8* bytes) {
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

QByteArray Single(quint8 code) {
    return QByteArray(1, char(code));
}

QByteArray Sized(quint8 code, const QByteArray& data) {
    // The length travels in a single byte; this check runs only in debug builds.
    Q_ASSERT(data.size() <= 0xFF);
    return WithSum(QByteArray(1, char(code)) + char(data.size()) + data);
}

QByteArray SelectDevice(const char* code4) {
    return Sized(kSelectDevice, QByteArray(code4, kDeviceCodeSize));
}

QByteArray SelectClockMode(quint8 mode) {
    return Sized(kSelectClockMode, QByteArray(1, char(mode)));
}

QByteArray SelectBitRate(quint16 bitRate100, quint16 freq100, quint8 ratio1, quint8 ratio2) {
    // The 0x02 says that two multiplication ratios follow.
    const char ratios[] = {0x02, char(ratio1), char(ratio2)};
    // Seven data bytes: bit rate, frequency, the count 0x02, and the two ratios.
    return Sized(kSelectBitRate, Be16(bitRate100) + Be16(freq100) + QByteArray(ratios, 3));
}

QByteArray CheckIDCode(const quint8* id16) {
    return Sized(kCheckIDCode, QByteArray(reinterpret_cast<const char*>(id16), kIdCodeSize));
}

QByteArray Program256(quint32 address, const quint8* data) {
    QByteArray frame = QByteArray(1, char(kProgram)) + Be32(address);
    // The end frame, 50 FF FF FF FF plus its checksum, is the six bytes of kProgramEndLen; data
    // are not read then.
    if (address != kEndAddress)
        frame.append(reinterpret_cast<const char*>(data), kPageSize);
    return WithSum(frame);
}

QByteArray EraseBlock(quint8 blockNo) {
    return Sized(kEraseBlock, QByteArray(1, char(blockNo)));
}

QByteArray EraseBlockAt(quint32 address) {
    return Sized(kEraseBlockAt, Be32(address));
}

QByteArray ReadMemory(quint8 area, quint32 address, quint32 size, bool altCode) {
    return Sized(altCode ? kReadMemoryAlt : kReadMemory,
                 QByteArray(1, char(area)) + Be32(address) + Be32(size));
}

QByteArray ReadLockBit(quint32 address) {
    return Sized(kReadLockBit, LockBitData(address));
}

QByteArray ProgLockBit(quint32 address) {
    return Sized(kProgLockBit, LockBitData(address));
}

QByteArray Inquiry(quint8 respCode, const QByteArray& data) {
    return Sized(respCode, data);
}

QByteArray Long(quint8 respCode, const QByteArray& data) {
    // The 4-byte length lifts the 255-byte limit that Sized has.
    return WithSum(QByteArray(1, char(respCode)) + Be32(quint32(data.size())) + data);
}
}  // namespace BootFrame
