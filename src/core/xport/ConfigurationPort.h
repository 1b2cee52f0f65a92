#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QLockFile;
class QUdpSocket;

// The device server is not ready for a request at once after the port is bound.
inline constexpr int kXPortOpenPauseMs = 200;

// This program's hold on the local UDP configuration port (XPortFrames::Port(), 30718): the bound
// socket and, for as long as it is bound, a lock file named after the port. On Linux the bind shares
// the port with sockets that asked to share it too, so that a stand-in device server on 127.0.0.2
// fits beside; a second copy of this program would get in the same way, and each copy would then
// read the other's answers. The lock keeps every other copy out (other processes, and other
// endpoints of this one), while the stand-in, which takes no lock, still fits. On Windows the bind
// is exclusive as well. Used on the socket's thread.
class ConfigurationPort {
  public:
    explicit ConfigurationPort(QUdpSocket* socket);
    ~ConfigurationPort();

    // Takes the lock without waiting, binds, then gives the device servers `pauseMs` before the
    // first request. False, with nothing held and nothing sent, when the port or its lock belongs to
    // someone else; a lock left by a process that is gone is taken over.
    bool Acquire(int pauseMs);
    // Closes the socket, then lets the lock go. False (both kept) when the socket would not close.
    bool Release();
    bool IsHeld() const;

    // Where the lock of `port` lives: the system's temporary folder.
    static QString LockFilePath(quint16 port);

  private:
    void Unlock();

    QUdpSocket* m_socket = nullptr;
    std::unique_ptr<QLockFile> m_lock;
};
