#include "xport/XPortSocketEndpoint.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "proto/XPortFrames.h"
#include "xport/TXPortUDP.h"

XPortSocketEndpoint::XPortSocketEndpoint(QObject* parent) : QObject(parent) {
    // Qt enables broadcast on every UDP socket it creates; the port is bound by Open.
    m_socket = new QUdpSocket(this);
    m_port = std::make_unique<ConfigurationPort>(m_socket);
    connect(m_socket, &QUdpSocket::readyRead, this, &XPortSocketEndpoint::ReadyRead);
}

// The port and its lock go before the socket itself.
XPortSocketEndpoint::~XPortSocketEndpoint() = default;

bool XPortSocketEndpoint::Open() {
    return m_port->Acquire(m_openPauseMs);
}

bool XPortSocketEndpoint::Close() {
    return m_port->Release();
}

bool XPortSocketEndpoint::IsOpen() const {
    return m_port->IsHeld();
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
