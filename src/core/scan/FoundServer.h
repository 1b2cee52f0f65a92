#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A device server that answered the configuration query of a scan.
struct FoundServer {
    quint32 address = 0;
    QByteArray record;   // its 120-byte configuration record, as it answered
    int selector = -1;   // the serial speed selector in the record (low 4 bits of record byte 17)
    int speedCode = -1;  // the XPortSpeedCode that selector stands for; -1 for a speed without one
    // From its device-information datagram, where one came (empty otherwise).
    QString id;
    QString firmware;
    QString mac;

    QString AddressText() const;
    int BitRate() const;  // 0 when no speed code stands for the selector
    // "19200", or "selector 0x3" for a speed this tool does not know.
    QString SpeedText() const;
};
