#pragma once

#include <QObject>

#include "xport/XPortEndpoint.h"

class QUdpSocket;

// The device server is not ready for a request at once after the port is bound.
inline constexpr int kXPortOpenPauseMs = 200;

// Binds local port 30718 for talking to device servers (never taking it from a program that holds
// it), then gives them `pauseMs` before the first request. False (and the socket aborted) when the
// port cannot be had.
bool BindConfigurationPort(QUdpSocket& socket, int pauseMs);

// One speed change's own socket on local port 30718, where the device server answers (from its
// address, on any port); lives on the thread of the change that owns it.
class XPortSocketEndpoint : public QObject, public XPortEndpoint {
    Q_OBJECT
  public:
    explicit XPortSocketEndpoint(QObject* parent = nullptr);
    ~XPortSocketEndpoint() override;

    bool Open() override;
    bool Close() override;
    bool IsOpen() const override;
    void Attach(TXPortUDP* change, const QHostAddress&) override { m_change = change; }
    void Detach(TXPortUDP* change) override;
    void Send(const QHostAddress& to, const QByteArray& datagram) override;

    void SetOpenPauseMs(int ms) { m_openPauseMs = ms; }

  private slots:
    void ReadyRead();

  private:
    QUdpSocket* m_socket = nullptr;
    TXPortUDP* m_change = nullptr;
    int m_openPauseMs = kXPortOpenPauseMs;
};
