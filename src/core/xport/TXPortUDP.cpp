#include "xport/TXPortUDP.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "platform/EventWait.h"
#include "platform/Ticks.h"
#include "proto/HexText.h"
#include "proto/XPortFrames.h"

namespace {
// How the port is bound: never taken from a program that holds it. On Linux a bind shares the port
// only with sockets that asked to share it too (a stand-in device server on 127.0.0.2 does); on
// Windows the address-reuse option would take the port from its holder, so the bind is exclusive.
constexpr QUdpSocket::BindMode kBindMode =
#ifdef Q_OS_WIN
    QUdpSocket::DontShareAddress;
#else
    QUdpSocket::ShareAddress;
#endif
}  // namespace

TXPortUDP::TXPortUDP(QObject* owner, LogMemo* logMemo) : QObject(owner), m_memo(logMemo) {
    m_wait = new EventWait(this);
    // Qt enables broadcast on every UDP socket it creates; the port is bound by UDPOpen.
    IdUDPServer1 = new QUdpSocket(this);
    connect(IdUDPServer1, &QUdpSocket::readyRead, this, &TXPortUDP::IdUDPServer1ReadyRead);
}

TXPortUDP::~TXPortUDP() {
    IdUDPServer1->abort();
}

void TXPortUDP::AddLog(const QString& text) {
    AppendLogLine(m_memo, text);
}

int TXPortUDP::IsOpen() const {
    return IdUDPServer1->state() == QAbstractSocket::BoundState;
}

int TXPortUDP::UDPOpen() {
    if (!IdUDPServer1->bind(QHostAddress::AnyIPv4, XPortFrames::Port(), kBindMode)) {
        IdUDPServer1->abort();
        AddLog(QStringLiteral("接続エラー"));
        return 0;
    }
    Ticks::SleepMs(m_openPauseMs);
    return 1;
}

int TXPortUDP::UDPClose() {
    IdUDPServer1->close();
    if (IdUDPServer1->state() != QAbstractSocket::UnconnectedState)
        AddLog(QStringLiteral("切断エラー"));
    return 1;
}

int TXPortUDP::UDPCheckOpen() {
    return IsOpen() ? 1 : UDPOpen();
}

void TXPortUDP::SendCmd(const QString& host, quint8 command) {
    Send(host, XPortFrames::Request(command));
}

void TXPortUDP::SendCmdData(const QString& host, quint8 command, int count, const quint8* bytes) {
    Send(host, XPortFrames::Request(command, QByteArray(reinterpret_cast<const char*>(bytes), count)));
}

void TXPortUDP::Send(const QString& host, const QByteArray& datagram) {
    RecvLen = 0;
    UDPCheckOpen();
    m_deviceServer = QHostAddress(host);
    // Only from the bound port: an unbound socket would pick a port of its own, and the answer
    // would then go where nobody listens. Only to an IPv4 address, never to a name.
    if (IsOpen() && m_deviceServer.protocol() == QAbstractSocket::IPv4Protocol)
        IdUDPServer1->writeDatagram(datagram, m_deviceServer, XPortFrames::Port());
    if (DumpSw)
        AddLog(QStringLiteral("TX : ") + HexBytes(datagram));
}

int TXPortUDP::WaitRecv(int minimum) {
    const quint32 start = Ticks::Now();
    for (;;) {
        // Returns early when a datagram is handled, so the loop reacts at once without spinning.
        const quint32 elapsed = Ticks::Now() - start;
        m_wait->WaitForEvents(int(qMax<qint64>(1, qint64(m_answerTimeoutMs) - qint64(elapsed))));
        if (RecvLen >= minimum)
            return 1;
        if (Ticks::Elapsed(start, Ticks::Now(), quint32(qMax(0, m_answerTimeoutMs)))) {
            AddLog(QStringLiteral("レスポンス待ち　タイムオーバー"));
            return 0;
        }
    }
}

int TXPortUDP::DispDevInfo(int length, const quint8* bytes) {
    const QStringList lines = XPortFrames::DevInfoLines(bytes, length);
    for (const QString& line : lines) AddLog(line);
    return lines.isEmpty() ? 0 : 1;
}

void TXPortUDP::IdUDPServer1UDPRead(const QByteArray& datagram, const QHostAddress& peer) {
    // Anything beyond RecvBuf is dropped; no answer the tool reads is that long.
    const QByteArray kept = datagram.left(kRecvBufSize);
    const auto* bytes = reinterpret_cast<const quint8*>(kept.constData());
    // Anyone on the network can send to this port; an answer from elsewhere could otherwise have
    // an arbitrary record written into the device server. The device server answers to port 30718
    // but not necessarily from it, so only its address counts.
    const bool fromDeviceServer =
        !m_deviceServer.isNull() && peer.isEqual(m_deviceServer, QHostAddress::ConvertV4MappedToIPv4);
    if (fromDeviceServer) {
        std::copy(bytes, bytes + kept.size(), RecvBuf);
        RecvLen = int(kept.size());
    }
    const QString dump = DumpSw ? QStringLiteral("RX : ") + HexBytes(kept) : QString();
    DispDevInfo(int(kept.size()), bytes);
    if (DumpSw)
        AddLog(dump);
}

void TXPortUDP::IdUDPServer1ReadyRead() {
    while (IdUDPServer1->hasPendingDatagrams()) {
        const QNetworkDatagram d = IdUDPServer1->receiveDatagram();
        if (!d.isValid())
            break;
        IdUDPServer1UDPRead(d.data(), d.senderAddress());
    }
    m_wait->Wake();
}
