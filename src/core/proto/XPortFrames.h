#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

// Datagrams of the device server's UDP configuration port. Pure functions, no I/O.
// Every datagram starts 00 00 00 <command>; the configuration record follows in a query reply and
// in a write.
namespace XPortFrames {
inline constexpr quint16 kPort = 30718;
// The port the tool talks to and listens on: 30718, except where several simulated device servers
// share one machine (tests), which move it so that they do not hear each other.
quint16 Port();
void SetPort(quint16 port);

inline constexpr quint8 kCmdQuery = 0xF8;    // configuration query
inline constexpr quint8 kCmdWrite = 0xFD;    // configuration write
inline constexpr quint8 kCmdAck = 0xFB;      // write accepted
inline constexpr quint8 kCmdDevInfo = 0xF7;  // device information

inline constexpr int kHeadLen = 4;
inline constexpr int kCommandPos = 3;
inline constexpr int kRecordLen = 120;
inline constexpr int kReplyLen = kHeadLen + kRecordLen;  // query reply and write: 124 bytes
inline constexpr int kAckLen = kHeadLen;
inline constexpr int kRecordSelectorPos = 17;                       // low 4 bits: serial speed selector
inline constexpr int kSelectorPos = kHeadLen + kRecordSelectorPos;  // the same byte in a datagram
inline constexpr int kDevInfoLen = 30;

// Serial speed selector for an XPortSpeedCode; an unknown code selects 19200 bit/s.
quint8 SpeedSelector(int speedCode);
// The XPortSpeedCode that writes `selector`; -1 when none does (a speed this tool never sets).
int SelectorSpeedCode(int selector);
// `byte` with its low 4 bits replaced by `selector`, the high 4 bits kept.
quint8 WithSelector(quint8 byte, quint8 selector);
// `byte` with its low 4 bits replaced by the selector of `speedCode`, the high 4 bits kept.
quint8 RewriteSelector(quint8 byte, int speedCode);

// 00 00 00 command, followed by `payload`.
QByteArray Request(quint8 command, const QByteArray& payload = {});
inline QByteArray Write(const QByteArray& record) {
    return Request(kCmdWrite, record);
}

// The three log lines of a device-information datagram ("ID : ", "Firmware : ", "MAC Address : "),
// or none when `bytes` is not one (shorter than 30 bytes or another command).
QStringList DevInfoLines(const quint8* bytes, int length);
inline QStringList DevInfoLines(const QByteArray& bytes) {
    return DevInfoLines(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
}
}  // namespace XPortFrames
