/*
 * Builds configuration datagrams for the device server and decodes its device-information reply.
 * Port and SetPort share one file-level variable. A table maps the tool's speed codes to 4-bit
 * serial speed selectors in both directions, and a selector goes into the low nibble of a record
 * byte while the high nibble is kept.
 */
#include "proto/XPortFrames.h"

#include "Types.h"
#include "proto/HexText.h"

namespace XPortFrames {

namespace {
quint16 g_port = kPort;
}  // namespace

quint16 Port() {
    return g_port;
}
void SetPort(quint16 port) {
    g_port = port;
}

namespace {
struct SpeedEntry {
    int code;
    quint8 selector;
};
constexpr SpeedEntry kSpeeds[] = {
    {kSpeed9600, 0x2}, {kSpeed19200, 0x1}, {kSpeed38400, 0x0}, {kSpeed57600, 0x9}, {kSpeed115200, 0x8},
};
constexpr quint8 kDefaultSelector = 0x1;

// Device-information fields.
constexpr int kFirmwareMinorPos = 6;  // high 4 bits
constexpr int kFirmwareMajorPos = 7;
constexpr int kIdPos = 8;  // two characters
constexpr int kMacPos = 24;
constexpr int kMacLen = 6;

QChar Digit(int value) {
    return QChar(char16_t(0x30 + value));
}
}  // namespace

quint8 SpeedSelector(int speedCode) {
    for (const SpeedEntry& e : kSpeeds)
        if (e.code == speedCode)
            return e.selector;
    // A code missing from the table falls back to selector 0x1, the 19200 entry.
    return kDefaultSelector;
}

int SelectorSpeedCode(int selector) {
    for (const SpeedEntry& e : kSpeeds)
        if (e.selector == selector)
            return e.code;
    // The table's selectors are all distinct, so the first match is the only one.
    return -1;
}

quint8 WithSelector(quint8 byte, quint8 selector) {
    return quint8((byte & 0xF0) | (selector & 0x0F));
}

quint8 RewriteSelector(quint8 byte, int speedCode) {
    return WithSelector(byte, SpeedSelector(speedCode));
}

QByteArray Request(quint8 command, const QByteArray& payload) {
    // The head is zero-filled, so only the command byte at position 3 differs between requests.
    QByteArray datagram(kHeadLen, '\0');
    datagram[kCommandPos] = char(command);
    return datagram + payload;
}

QStringList DevInfoLines(const quint8* bytes, int length) {
    // The 30-byte minimum covers every field read below; the MAC ends at byte 29.
    if (length < kDevInfoLen || bytes[kCommandPos] != kCmdDevInfo)
        return {};
    QStringList mac;
    // Bytes 24 to 29 give the MAC, so 00 20 4A 12 34 56 is logged as 00-20-4A-12-34-56; a major
    // byte of 6 and 0x10 at byte 6 give firmware 6.1.
    for (int i = 0; i < kMacLen; ++i) mac << Hex2(bytes[kMacPos + i]);
    return {
        QStringLiteral("ID : ") + QChar(bytes[kIdPos]) + QChar(bytes[kIdPos + 1]),
        QStringLiteral("Firmware : ") + Digit(bytes[kFirmwareMajorPos]) + QLatin1Char('.') +
            Digit(bytes[kFirmwareMinorPos] >> 4),
        QStringLiteral("MAC Address : ") + mac.join(QLatin1Char('-')),
    };
}
}  // namespace XPortFrames
