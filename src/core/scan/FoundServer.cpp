/*
 * Turns a scanned answer into text: the dotted IPv4 address, the bit rate of its speed code (0
 * without one), or else the raw selector in hexadecimal.
 */
#include "scan/FoundServer.h"

#include <QHostAddress>

#include "Types.h"

QString FoundServer::AddressText() const {
    return QHostAddress(address).toString();
}

int FoundServer::BitRate() const {
    return speedCode < 0 ? 0 : XPortSpeedBitRate(speedCode);
}

QString FoundServer::SpeedText() const {
    if (BitRate() > 0)
        return QString::number(BitRate());
    return selector < 0 ? QString() : QStringLiteral("selector 0x%1").arg(selector, 0, 16).toUpper();
}
