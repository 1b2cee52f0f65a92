#pragma once

#include <QtGlobal>

#include "xport/ConfigurationPortGuard.h"

class QUdpSocket;

// The device server is not ready for a request at once after the port is bound.
inline constexpr int kXPortOpenPauseMs = 200;

// This program's hold on the local UDP configuration port (XPortFrames::Port(), 30718): the bound
// socket and, for as long as it is bound, the port's guard (ConfigurationPortGuard). On Linux the
// bind shares the port with sockets that asked to share it too, so that a stand-in device server on
// 127.0.0.2 fits beside; a second copy of this program would get in the same way, and each copy
// would then read the other's answers. The guard keeps other copies out, and within this process
// one endpoint at a time binds the port; the stand-in, which takes no guard, still fits. On Windows
// the bind is exclusive as well. Used on the socket's thread.
class ConfigurationPort {
  public:
    explicit ConfigurationPort(QUdpSocket* socket);
    ~ConfigurationPort();

    // Takes the guard without waiting, binds, then gives the device servers `pauseMs` before the
    // first request. False, with nothing held and nothing sent, when the port or its guard belongs
    // to someone else, or another endpoint of this process has the port bound.
    bool Acquire(int pauseMs);
    // Closes the socket, then lets the guard go. False (both kept) when the socket would not close.
    bool Release();
    bool IsHeld() const;

  private:
    void Unclaim();

    QUdpSocket* m_socket = nullptr;
    ConfigurationPortGuard m_guard;
    quint16 m_claimed = 0;  // the port this endpoint has bound; 0: none
};
