#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

#include "xport/ConfigurationPort.h"
#include "xport/XPortEndpoint.h"

class QUdpSocket;

// The one UDP configuration endpoint of a process that changes many device servers' speeds at once.
// Opened once on the thread that makes it (which must keep handling events), it sends for speed
// changes on any thread and hands each datagram to the change waiting for the address it came from,
// on that change's thread. A datagram from an address no change waits for goes to Unclaimed (a scan
// listens there), or is dropped when nothing listens.
class XPortSharedEndpoint : public QObject, public XPortEndpoint {
    Q_OBJECT
  public:
    explicit XPortSharedEndpoint(QObject* parent = nullptr);
    ~XPortSharedEndpoint() override;

    // Binds local port 30718 (and takes its lock, ConfigurationPort.h) for the whole run, then pauses
    // `pauseMs` for the device servers; false when the port cannot be had.
    bool Start(int pauseMs = kXPortOpenPauseMs);
    void Stop();
    // Where a line about a dropped datagram goes (unset: nowhere). Called on this object's thread.
    void SetDebugLog(std::function<void(const QString&)> log) { m_debugLog = std::move(log); }

    // XPortEndpoint: a speed change finds it open and leaves it open.
    bool Open() override { return IsOpen(); }
    bool Close() override { return true; }
    bool IsOpen() const override { return m_open; }
    void Attach(TXPortUDP* change, const QHostAddress& deviceServer) override;
    void Detach(TXPortUDP* change) override;
    void Send(const QHostAddress& to, const QByteArray& datagram) override;

    // One received datagram: to the change waiting for `peer`, else to Unclaimed or dropped. Returns
    // whether a change waited.
    bool Deliver(const QByteArray& datagram, const QHostAddress& peer, quint16 peerPort);

  signals:
    // A datagram no speed change waits for, on this object's thread.
    void Unclaimed(const QByteArray& datagram, const QHostAddress& peer);

  private slots:
    void ReadyRead();

  private:
    QUdpSocket* m_socket = nullptr;
    std::unique_ptr<ConfigurationPort> m_port;
    std::atomic<bool> m_open{false};
    QMutex m_mutex;                        // guards m_waiting, which every change's thread touches
    QHash<quint32, TXPortUDP*> m_waiting;  // device server's IPv4 address -> its speed change
    std::function<void(const QString&)> m_debugLog;
};
