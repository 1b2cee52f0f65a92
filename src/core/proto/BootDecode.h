#pragma once

#include <QStringList>
#include <QtGlobal>

// Log lines for the boot program's inquiry answers. `frame` is the whole answer (response code,
// size, data, checksum) and `len` how many bytes of it were received: no decoder reads past `len`
// or past the data the size byte announces, whatever counts the answer claims; what the answer
// does not hold is not shown.
namespace BootDecode {
QStringList SupportDevice(const quint8* frame, int len);  // 0x30
QStringList ClockMode(const quint8* frame, int len);      // 0x31
QStringList MulRatio(const quint8* frame, int len);       // 0x32
QStringList OpFreq(const quint8* frame, int len);         // 0x33
QStringList AreaList(const quint8* frame, int len);       // 0x34, 0x35
QStringList ProgSize(const quint8* frame, int len);       // 0x37
QStringList DataArea(const quint8* frame, int len);       // 0x3A
QStringList DataAreaInfo(const quint8* frame, int len);   // 0x3B
QStringList BootStatus(const quint8* frame, int len);     // 0x5F
QStringList Sum(const quint8* frame, int len);            // 0x5A, 0x5B, 0x71
QStringList LockBitStatus(quint8 status);

QString StatusText(quint8 status);
QString ErrorText(quint8 error);
// "###.00": 0.5 shows as ".50", 64 as "64.00".
QString FormatMhz(double mhz);
}  // namespace BootDecode
