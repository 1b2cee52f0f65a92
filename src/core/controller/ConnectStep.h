#pragma once

// The connection question without widgets: which of the PC's adapters the previous destination
// belongs to, what address the dialog proposes, which octets the user may change, and the
// defaults the controller's connect step puts in before the dialog is shown.

#include <QList>
#include <QString>

#include <array>

#include "platform/Platform.h"

using Platform::Ipv4Adapter;

// Dotted-decimal text to an address: exactly four decimal numbers 0..255. Anything else (empty
// text included) gives 255.255.255.255, as the system's conversion does.
inline constexpr quint32 kAddressNone = 0xFFFFFFFFu;
quint32 AddressFromText(const QString& text);
QString AddressText(quint32 address);  // no leading zeros
inline int AddressOctet(quint32 address, int index) {
    return int(address >> (24 - 8 * index)) & 0xFF;
}

// The adapters the dialog lists: the system's table in its order, 127.0.0.1 left out.
QList<Ipv4Adapter> ListedAdapters(const QList<Ipv4Adapter>& table);

// The last adapter whose network the target is in, -1 for none. Only the first three octets
// whose mask octet is 255 are compared; a zero mask never matches.
int MatchingAdapter(const QList<Ipv4Adapter>& adapters, quint32 target);

// Octets the user may not change: the network part, where the mask octet is 255.
std::array<bool, 4> FixedOctets(quint32 mask);

struct DestinationProposal {
    int adapter = -1;  // the highlighted adapter, -1 for none (only with no adapter at all)
    std::array<int, 4> octets{};
    std::array<bool, 4> fixed{};
};
// The previous destination when it lies in one of the adapters' networks, else the first
// adapter's own address. Without adapters: the previous destination (0.0.0.0 when it is not an
// address), every octet editable.
DestinationProposal ProposeDestination(const QList<Ipv4Adapter>& adapters, const QString& previous);

// The connect step's defaults: port 10777; a 10.x.x.x destination gets host 170 (port 10777),
// a 192.x.x.x destination host 1 and port 9004. Other destinations are left as they are.
inline constexpr int kDevicePort = 10777;
inline constexpr int kDevicePort192 = 9004;
void ApplyConnectDefaults(std::array<int, 4>& octets, int& clientPort);
