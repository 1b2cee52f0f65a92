#pragma once

#include <QByteArray>
#include <QtGlobal>

// The R/W application's frames: STX 00 command L data ETX SUM CR. Pure functions, no I/O.
// Answers share the layout, with the result code in place of the command code; the tool reads them
// by position only.
namespace RwFrame {
inline constexpr quint8 kStx = 0x02;
inline constexpr quint8 kEtx = 0x03;
inline constexpr quint8 kCr = 0x0D;
inline constexpr quint8 kCmdSet = 0x4E;    // 'N'
inline constexpr quint8 kCmdRead = 0x4F;   // 'O'
inline constexpr quint8 kAccepted = 0x30;  // '0'

// What the first data byte of a set or read selects.
inline constexpr quint8 kSelRomVersion = 0x90;
inline constexpr quint8 kSelModelName = 0x93;
inline constexpr quint8 kSelProgMode = 0x9B;
inline constexpr quint8 kModeFlag = 0x10;  // first data byte of an operating-mode set with its flag

inline constexpr int kHeaderLen = 4;  // STX, 00, code, L
inline constexpr int kOverhead = 7;   // header, ETX, SUM, CR
inline constexpr int kResultPos = 2;
inline constexpr int kTextPos = 5;  // the version and model texts follow one more byte after L
inline constexpr int kTextLen = 9;
inline constexpr int kAccessCodeLen = 9;

// Answer lengths the tool waits for.
inline constexpr int kModeSetAnswerLen = 7;
inline constexpr int kTextAnswerLen = 17;
inline constexpr int kProgModeAnswerLen = 6;

// The R/W's application leaves for its boot program only when the request carries this code.
inline constexpr char kProgModeAccessCode[] = "305182946";

// Low 8 bits of the plain sum (no complement, unlike the boot protocol).
quint8 Sum(const quint8* bytes, int count);
inline quint8 Sum(const QByteArray& bytes) {
    return Sum(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
}

// A whole frame around `data` (at most 255 bytes); SUM covers STX through ETX.
QByteArray Build(quint8 code, const QByteArray& data);

QByteArray DousaModeSet(bool flag, quint8 b1, quint8 b2, quint8 b3, quint16 value16);
QByteArray ReadRomVersion();
QByteArray ReadModelName();
QByteArray SetProgMode(const QByteArray& accessCode = QByteArray(kProgModeAccessCode));

// Answer fields; an answer too short for the field gives 0 or empty.
quint8 ResultCode(const QByteArray& answer);
bool Accepted(const QByteArray& answer);
QByteArray Text(const QByteArray& answer);  // the nine characters from position 5
}  // namespace RwFrame
