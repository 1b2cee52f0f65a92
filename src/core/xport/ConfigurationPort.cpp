#include "xport/ConfigurationPort.h"

#include <QDir>
#include <QLockFile>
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
}  // namespace

ConfigurationPort::ConfigurationPort(QUdpSocket* socket) : m_socket(socket) {}

ConfigurationPort::~ConfigurationPort() {
    m_socket->abort();
    Unlock();
}

QString ConfigurationPort::LockFilePath(quint16 port) {
    // Empty when the folder named by the environment does not exist.
    const QString folder = QDir::tempPath();
    return folder.isEmpty() ? QString()
                            : QDir(folder).filePath(QStringLiteral("vq7update-udp-%1.lock").arg(port));
}

bool ConfigurationPort::Acquire(int pauseMs) {
    const quint16 port = XPortFrames::Port();
    std::unique_ptr<QLockFile> lock;
    const QString path = LockFilePath(port);
    if (!path.isEmpty()) {
        lock = std::make_unique<QLockFile>(path);
        // A run holds the port for minutes: only a holder that is gone makes its lock stale, not age.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                return false;  // someone else's
            lock.reset();
        }
    }
    // Without a temporary folder where a lock can be made, the bind is the only guard, rather than
    // no speed change at all.
    if (!m_socket->bind(QHostAddress::AnyIPv4, port, kBindMode)) {
        m_socket->abort();
        return false;  // the lock goes with `lock`
    }
    m_lock = std::move(lock);
    Ticks::SleepMs(pauseMs);
    return true;
}

bool ConfigurationPort::Release() {
    m_socket->close();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return false;
    Unlock();
    return true;
}

bool ConfigurationPort::IsHeld() const {
    return m_socket->state() == QAbstractSocket::BoundState;
}

void ConfigurationPort::Unlock() {
    m_lock.reset();  // unlocks
}
