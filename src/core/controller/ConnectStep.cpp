/*
 * Parses and prints IPv4 addresses, filters the PC's adapters, finds the adapter whose network
 * holds a previous destination, and builds the dialog's proposed octets and locked octets from it;
 * ApplyConnectDefaults then adjusts octets and port for 10.x and 192.x destinations.
 */
#include "controller/ConnectStep.h"

#include <QStringList>

namespace {
constexpr quint32 kLoopback = 0x7F000001u;  // 127.0.0.1
}

quint32 AddressFromText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return kAddressNone;
    quint32 address = 0;
    for (const QString& p : parts) {
        // Empty parts ("1..2.3") and parts over three characters fail before the digit check,
        // which also rejects signs and spaces.
        if (p.isEmpty() || p.size() > 3)
            return kAddressNone;
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return kAddressNone;
        const int v = p.toInt();
        // Leading zeros pass ("010" is 10); only values above 255 fail here.
        if (v > 255)
            return kAddressNone;
        address = address << 8 | quint32(v);
    }
    return address;
}

QString AddressText(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(AddressOctet(address, 0))
        .arg(AddressOctet(address, 1))
        .arg(AddressOctet(address, 2))
        .arg(AddressOctet(address, 3));
}

QList<Ipv4Adapter> ListedAdapters(const QList<Ipv4Adapter>& table) {
    QList<Ipv4Adapter> list;
    for (const Ipv4Adapter& a : table)
        if (a.address != kLoopback)
            list.append(a);
    return list;
}

int MatchingAdapter(const QList<Ipv4Adapter>& adapters, quint32 target) {
    int match = -1;
    for (int k = 0; k < adapters.size(); ++k) {
        const Ipv4Adapter& a = adapters.at(k);
        if (a.mask == 0)
            continue;
        bool same = true;
        // The host octet never decides: the device server shares the PC's network, not its host.
        for (int i = 0; i < 3; ++i)
            if (AddressOctet(a.mask, i) == 255 && AddressOctet(a.address, i) != AddressOctet(target, i))
                same = false;
        if (same)
            match = k;
    }
    return match;
}

std::array<bool, 4> FixedOctets(quint32 mask) {
    std::array<bool, 4> fixed{};
    for (int i = 0; i < 4; ++i) fixed[i] = AddressOctet(mask, i) == 255;
    return fixed;
}

DestinationProposal ProposeDestination(const QList<Ipv4Adapter>& adapters, const QString& previous) {
    DestinationProposal p;
    const quint32 target = AddressFromText(previous);
    quint32 proposal = 0;
    if (adapters.isEmpty()) {
        proposal = target == kAddressNone && previous != QLatin1String("255.255.255.255") ? 0 : target;
    } else {
        p.adapter = MatchingAdapter(adapters, target);
        if (p.adapter < 0) {
            p.adapter = 0;
            // No adapter's network holds the target, so the first adapter is highlighted and its
            // own address proposed.
            proposal = adapters.first().address;
        } else {
            proposal = target;
        }
        p.fixed = FixedOctets(adapters.at(p.adapter).mask);
    }
    for (int i = 0; i < 4; ++i) p.octets[i] = AddressOctet(proposal, i);
    return p;
}

void ApplyConnectDefaults(std::array<int, 4>& octets, int& clientPort) {
    clientPort = kDevicePort;
    if (octets[0] == 10) {
        octets[3] = 170;
        clientPort = kDevicePort;
    } else if (octets[0] == 192) {
        octets[3] = 1;
        clientPort = kDevicePort192;
    }
}
