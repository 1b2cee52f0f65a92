// Arbitrary datagrams on the configuration port, from the device server's address or from any
// other peer: the handler, the device-information decoder and the record rewrite.

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdint>
#include <cstdlib>

#include "proto/XPortFrames.h"
#include "xport/TXPortUDP.h"

namespace {

TXPortUDP* g_udp = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static CountingMemo memo;
    g_udp = new TXPortUDP(nullptr, &memo);
    g_udp->DumpSw = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // First byte: who sent it, the device server's address or another loopback host.
    const QHostAddress peer(data[0] & 1 ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.3"));
    const QByteArray datagram(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    g_udp->IdUDPServer1UDPRead(datagram, peer);
    if (!(g_udp->RecvLen >= 0 && g_udp->RecvLen <= TXPortUDP::kRecvBufSize))
        abort();
    XPortFrames::DevInfoLines(reinterpret_cast<const quint8*>(datagram.constData()), int(datagram.size()));
    if (datagram.size() >= XPortFrames::kReplyLen)
        XPortFrames::RewriteSelector(quint8(datagram.at(XPortFrames::kSelectorPos)), data[0] % 8);
    return 0;
}
