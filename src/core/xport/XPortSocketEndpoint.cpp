#include "xport/XPortSocketEndpoint.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "platform/Ticks.h"
#include "proto/XPortFrames.h"
#include "xport/TXPortUDP.h"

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

bool BindConfigurationPort(QUdpSocket& socket, int pauseMs) {
    if (!socket.bind(QHostAddress::AnyIPv4, XPortFrames::Port(), kBindMode)) {
        socket.abort();
        return false;
    }
    Ticks::SleepMs(pauseMs);
    return true;
}

XPortSocketEndpoint::XPortSocketEndpoint(QObject* parent) : QObject(parent) {
    // Qt enables broadcast on every UDP socket it creates; the port is bound by Open.
    m_socket = new QUdpSocket(this);
    connect(m_socket, &QUdpSocket::readyRead, this, &XPortSocketEndpoint::ReadyRead);
}

XPortSocketEndpoint::~XPortSocketEndpoint() {
    m_socket->abort();
}

bool XPortSocketEndpoint::Open() {
    return BindConfigurationPort(*m_socket, m_openPauseMs);
}

bool XPortSocketEndpoint::Close() {
    m_socket->close();
    return m_socket->state() == QAbstractSocket::UnconnectedState;
}

bool XPortSocketEndpoint::IsOpen() const {
    return m_socket->state() == QAbstractSocket::BoundState;
}

void XPortSocketEndpoint::Detach(TXPortUDP* change) {
    if (m_change == change)
        m_change = nullptr;
}

void XPortSocketEndpoint::Send(const QHostAddress& to, const QByteArray& datagram) {
    m_socket->writeDatagram(datagram, to, XPortFrames::Port());
}

void XPortSocketEndpoint::ReadyRead() {
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        if (!d.isValid())
            break;
        if (m_change)
            m_change->Receive(d.data(), d.senderAddress());
    }
}
