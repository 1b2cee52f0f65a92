/*
 * Shares one process's UDP configuration socket among many speed changes. Start binds the port
 * once through ConfigurationPort. Send writes from the socket's own thread, posting the write
 * there when called from another. Each change registers its device server's IPv4 address with
 * Attach. ReadyRead drains the socket, and Deliver looks the sender up under m_mutex, then posts
 * the datagram to that change's thread, emits Unclaimed, or logs a drop. Detach removes every
 * entry pointing at a change.
 */
#include "xport/XPortSharedEndpoint.h"

#include <QMetaMethod>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

#include "proto/XPortFrames.h"
#include "xport/TXPortUDP.h"

namespace {
quint32 Key(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);  // IPv4-mapped IPv6 too
    return ok ? v4 : 0;
}
}  // namespace

XPortSharedEndpoint::XPortSharedEndpoint(QObject* parent) : QObject(parent) {
    m_socket = new QUdpSocket(this);
    m_port = std::make_unique<ConfigurationPort>(m_socket);
    connect(m_socket, &QUdpSocket::readyRead, this, &XPortSharedEndpoint::ReadyRead);
}

XPortSharedEndpoint::~XPortSharedEndpoint() {
    Stop();
}

// After a successful Start, calling it again returns true without binding again; after a failed
// one, it tries again.
bool XPortSharedEndpoint::Start(int pauseMs) {
    if (!m_open)
        m_open = m_port->Acquire(pauseMs);
    return m_open;
}

void XPortSharedEndpoint::Stop() {
    m_open = false;
    m_socket->abort();
    m_port->Release();
}

// One change per address: a second Attach for the same device server replaces the first in the
// hash.
void XPortSharedEndpoint::Attach(TXPortUDP* change, const QHostAddress& deviceServer) {
    const quint32 key = Key(deviceServer);
    if (key == 0)
        return;  // no request goes there either
    const QMutexLocker lock(&m_mutex);
    m_waiting.insert(key, change);
}

void XPortSharedEndpoint::Detach(TXPortUDP* change) {
    const QMutexLocker lock(&m_mutex);
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it.value() == change)
            it = m_waiting.erase(it);
        else
            ++it;
    }
}

void XPortSharedEndpoint::Send(const QHostAddress& to, const QByteArray& datagram) {
    // The socket is this thread's: a change on another thread has its datagram sent from here.
    if (QThread::currentThread() == thread()) {
        m_socket->writeDatagram(datagram, to, XPortFrames::Port());
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, to, datagram] { m_socket->writeDatagram(datagram, to, XPortFrames::Port()); },
        Qt::QueuedConnection);
}

bool XPortSharedEndpoint::Deliver(const QByteArray& datagram, const QHostAddress& peer, quint16 peerPort) {
    {
        // Posted while the lock is held: a change detaches (and may then be destroyed) only after,
        // and a destroyed change's pending datagrams are discarded with it.
        const QMutexLocker lock(&m_mutex);
        TXPortUDP* change = m_waiting.value(Key(peer), nullptr);
        if (change) {
            QMetaObject::invokeMethod(
                change, [change, datagram, peer] { change->Receive(datagram, peer); }, Qt::QueuedConnection);
            return true;
        }
    }
    // Unclaimed is emitted only when a slot is connected, so an unmatched datagram goes either to
    // that listener or to the debug line, never to both.
    if (isSignalConnected(QMetaMethod::fromSignal(&XPortSharedEndpoint::Unclaimed))) {
        emit Unclaimed(datagram, peer);
        return false;
    }
    if (m_debugLog)
        m_debugLog(QStringLiteral("UDP: %1 bytes from %2:%3 dropped: no speed change waits for it")
                       .arg(datagram.size())
                       .arg(peer.toString())
                       .arg(peerPort));
    return false;
}

void XPortSharedEndpoint::ReadyRead() {
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        if (!d.isValid())
            break;
        Deliver(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}
