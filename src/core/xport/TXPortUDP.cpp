#include "xport/TXPortUDP.h"

#include "platform/EventWait.h"
#include "platform/Ticks.h"
#include "proto/HexText.h"
#include "proto/XPortFrames.h"
#include "xport/XPortSocketEndpoint.h"

TXPortUDP::TXPortUDP(QObject* owner, LogMemo* logMemo, XPortEndpoint* shared)
    : QObject(owner), m_memo(logMemo), m_endpoint(shared) {
    m_wait = new EventWait(this);
    if (!m_endpoint)
        m_endpoint = m_ownSocket = new XPortSocketEndpoint(this);
}

void TXPortUDP::SetOpenPauseMs(int ms) {
    if (m_ownSocket)
        m_ownSocket->SetOpenPauseMs(ms);
}

TXPortUDP::~TXPortUDP() {
    m_endpoint->Detach(this);
}

void TXPortUDP::AddLog(const QString& text) {
    AppendLogLine(m_memo, text);
}

int TXPortUDP::IsOpen() const {
    return m_endpoint->IsOpen();
}

int TXPortUDP::UDPOpen() {
    if (!m_endpoint->Open()) {
        AddLog(QStringLiteral("接続エラー"));
        return 0;
    }
    return 1;
}

int TXPortUDP::UDPClose() {
    if (!m_endpoint->Close())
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
    m_endpoint->Attach(this, m_deviceServer);
    // Only from the bound port: an unbound socket would pick a port of its own, and the answer
    // would then go where nobody listens. Only to an IPv4 address, never to a name.
    if (IsOpen() && m_deviceServer.protocol() == QAbstractSocket::IPv4Protocol)
        m_endpoint->Send(m_deviceServer, datagram);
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

void TXPortUDP::Receive(const QByteArray& datagram, const QHostAddress& peer) {
    IdUDPServer1UDPRead(datagram, peer);
    m_wait->Wake();
}
