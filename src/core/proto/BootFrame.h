#pragma once

#include <QByteArray>
#include <QtGlobal>

// RX boot-mode frames: builders and the checksum. Pure functions, no I/O.
// Requests come in three forms: a single command byte; a sized command (code, size N, N data
// bytes, checksum); the 256-byte programming frame. Answers with data are inquiry answers
// (response code, size N, data, checksum) or long answers (response code, 4-byte size, data,
// checksum). Multi-byte fields are big-endian.
namespace BootFrame {
// The new-bit-rate frame's fields: bit/s in units of 100, and MHz in units of 0.01 taken from the
// single-precision setting as it stands (19.66 gives 1965, 13.56 gives 1356), both cut to 16 bits.
inline quint16 BitRate100(qint32 bitRate) { return quint16(bitRate / 100); }
inline quint16 Freq100(float mhz) { return quint16(qint32(double(mhz) * 100.0)); }

inline constexpr int kShortHeader = 2;  // response code, size
inline constexpr int kLongHeader = 5;   // response code, 4-byte size

// Command codes.
inline constexpr quint8 kSyncZero = 0x00;  // bit-rate matching: echoed while matching
inline constexpr quint8 kSyncByte = 0x55;  // bit-rate matching: answered by kSyncOk
inline constexpr quint8 kSyncOk = 0xE6;
inline constexpr quint8 kSyncError = 0xFF;
inline constexpr quint8 kAck = 0x06;  // acknowledgement; also the confirmation at the new bit rate
inline constexpr quint8 kSelectDevice = 0x10;
inline constexpr quint8 kSelectClockMode = 0x11;
inline constexpr quint8 kInqSupportDevice = 0x20;
inline constexpr quint8 kInqClockMode = 0x21;
inline constexpr quint8 kInqMulRatio = 0x22;
inline constexpr quint8 kInqOpFreq = 0x23;
inline constexpr quint8 kInqUserBootArea = 0x24;
inline constexpr quint8 kInqUserArea = 0x25;
inline constexpr quint8 kInqProgSize = 0x27;
inline constexpr quint8 kInqDataArea = 0x2A;
inline constexpr quint8 kInqDataAreaInfo = 0x2B;
inline constexpr quint8 kSelectBitRate = 0x3F;
inline constexpr quint8 kEnterProgErase = 0x40;
inline constexpr quint8 kSelUserBootProg = 0x42;
inline constexpr quint8 kSelUserProg = 0x43;
inline constexpr quint8 kSelErase = 0x48;
inline constexpr quint8 kSumUserBoot = 0x4A;
inline constexpr quint8 kSumUserArea = 0x4B;
inline constexpr quint8 kBlankUserBoot = 0x4C;
inline constexpr quint8 kBlankUserArea = 0x4D;
inline constexpr quint8 kInqBootStatus = 0x4F;
inline constexpr quint8 kProgram = 0x50;
inline constexpr quint8 kReadMemory = 0x52;
inline constexpr quint8 kReadMemoryAlt = 0xFF;  // memory read as sent while the R/W is in program mode
inline constexpr quint8 kEraseBlock = 0x58;
inline constexpr quint8 kEraseBlockAt = 0x59;
inline constexpr quint8 kCheckIDCode = 0x60;
inline constexpr quint8 kSumDataArea = 0x61;
inline constexpr quint8 kReadLockBit = 0x71;
inline constexpr quint8 kDisableLockBit = 0x75;
inline constexpr quint8 kProgLockBit = 0x77;
inline constexpr quint8 kEnableLockBit = 0x7A;
inline constexpr quint8 kRestart = 0x9D;   // echoed, then the MCU starts its application
inline constexpr quint8 kFlashCrc = 0x9F;  // answered by 0x9F and the flash CRC, high byte first

// Answers to the state transition 0x40.
inline constexpr quint8 kProgEraseReady = 0x26;       // program/erase wait reached (RX630, RX63T)
inline constexpr quint8 kProgEraseReadyRx231 = 0x06;  // the same on the RX231
inline constexpr quint8 kIdCodeRequired = 0x16;       // flash protected: the ID code comes next
inline constexpr quint8 kSelectDeviceAckRx231 = 0x46;
inline constexpr quint8 kIdCodeAck = 0x26;  // RX630, RX63T; the RX231 acknowledges with kAck
inline constexpr quint8 kLockBitError = 0xF1;
inline constexpr quint8 kErrCommand = 0x80;  // error code of a command the boot program's state refuses

// The boot program's states, as its status inquiry (0x4F) reports them.
inline constexpr quint8 kStatusWaitDevice = 0x11;
inline constexpr quint8 kStatusWaitClock = 0x12;
inline constexpr quint8 kStatusWaitBitRate = 0x13;
inline constexpr quint8 kStatusWaitTransition = 0x1F;  // bit rate selected: 0x40 next
inline constexpr quint8 kStatusErasing = 0x31;
inline constexpr quint8 kStatusProgEraseWait = 0x3F;
inline constexpr quint8 kStatusWaitProgData = 0x4F;
inline constexpr quint8 kStatusWaitEraseBlock = 0x5F;

// Fixed field values.
inline constexpr int kPageSize = 256;
inline constexpr int kIdCodeSize = 16;
inline constexpr int kDeviceCodeSize = 4;
inline constexpr quint8 kEraseEndBlock = 0xFF;
inline constexpr quint32 kEndAddress = 0xFFFFFFFFu;  // ends programming and address erase
inline constexpr int kProgramFrameLen = 1 + 4 + kPageSize + 1;
inline constexpr int kProgramEndLen = 1 + 4 + 1;
inline constexpr quint8 kUserArea = 0x01;  // memory read area of the user area

// The answer code of an inquiry: the command code plus 0x10.
constexpr quint8 ResponseCode(quint8 command) {
    return quint8(command + 0x10);
}
// A refused command is answered by its code with the top bit set, then an error code.
constexpr quint8 ErrorResponse(quint8 command) {
    return quint8(command | 0x80);
}

// Two's complement of the 8-bit sum: the whole frame then adds up to 0 modulo 256.
quint8 Sum(const quint8* bytes, int count);
inline quint8 Sum(const QByteArray& bytes) {
    return Sum(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
}

// --------------------------------------------------------------------------- requests
QByteArray Single(quint8 code);
// code, size, data, checksum (data of at most 255 bytes)
QByteArray Sized(quint8 code, const QByteArray& data);

QByteArray SelectDevice(const char* code4);
QByteArray SelectClockMode(quint8 mode);
QByteArray SelectBitRate(quint16 bitRate100, quint16 freq100, quint8 ratio1, quint8 ratio2);
QByteArray CheckIDCode(const quint8* id16);
// 256 data bytes for any address but kEndAddress, which gives the six-byte end frame.
QByteArray Program256(quint32 address, const quint8* data);
QByteArray EraseBlock(quint8 blockNo);
QByteArray EraseBlockAt(quint32 address);
QByteArray ReadMemory(quint8 area, quint32 address, quint32 size, bool altCode);
// Only the low three address bytes travel, after a fixed 0x01.
QByteArray ReadLockBit(quint32 address);
QByteArray ProgLockBit(quint32 address);

// --------------------------------------------------------------------------- answers
// response code, size, data, checksum (data of at most 255 bytes)
QByteArray Inquiry(quint8 respCode, const QByteArray& data);
// response code, 4-byte size, data, checksum
QByteArray Long(quint8 respCode, const QByteArray& data);

// Big-endian helpers for building and reading fields.
QByteArray Be16(quint16 value);
QByteArray Be32(quint32 value);
quint32 ReadBe32(const quint8* bytes);
}  // namespace BootFrame
