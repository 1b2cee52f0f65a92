#include "xport/ConfigurationPort.h"

#include <QMutex>
#include <QSet>
#include <QUdpSocket>

#include "platform/Ticks.h"
#include "proto/XPortFrames.h"

namespace {
// Never taken from a program that holds it: on Linux the bind shares the port only with sockets
// that asked to share it too; on Windows the address-reuse option would take the port from its
// holder, so the bind is exclusive.
constexpr QUdpSocket::BindMode kBindMode =
#ifdef Q_OS_WIN
    QUdpSocket::DontShareAddress;
#else
    QUdpSocket::ShareAddress;
#endif

// The ports an endpoint of this process has bound: the guard lets every holder of this process in,
// while two endpoints of one process on one port would read each other's answers.
QMutex g_boundMutex;
QSet<quint16> g_bound;

bool Claim(quint16 port) {
    const QMutexLocker lock(&g_boundMutex);
    if (g_bound.contains(port))
        return false;
    g_bound.insert(port);
    return true;
}
}  // namespace

ConfigurationPort::ConfigurationPort(QUdpSocket* socket) : m_socket(socket) {}

ConfigurationPort::~ConfigurationPort() {
    m_socket->abort();
    Unclaim();
}

bool ConfigurationPort::Acquire(int pauseMs) {
    const quint16 port = XPortFrames::Port();
    if (m_claimed != 0 || !m_guard.Acquire())
        return false;
    if (!Claim(port)) {
        m_guard.Release();
        return false;
    }
    m_claimed = port;
    if (!m_socket->bind(QHostAddress::AnyIPv4, port, kBindMode)) {
        m_socket->abort();
        Unclaim();
        return false;
    }
    Ticks::SleepMs(pauseMs);
    return true;
}

bool ConfigurationPort::Release() {
    m_socket->close();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return false;
    Unclaim();
    return true;
}

bool ConfigurationPort::IsHeld() const {
    return m_socket->state() == QAbstractSocket::BoundState;
}

void ConfigurationPort::Unclaim() {
    if (m_claimed != 0) {
        const QMutexLocker lock(&g_boundMutex);
        g_bound.remove(m_claimed);
    }
    m_claimed = 0;
    m_guard.Release();
}
