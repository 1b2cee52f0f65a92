#pragma once

#include <QObject>

#include <memory>

#include "xport/ConfigurationPort.h"
#include "xport/XPortEndpoint.h"

class QUdpSocket;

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
    std::unique_ptr<ConfigurationPort> m_port;
    TXPortUDP* m_change = nullptr;
    int m_openPauseMs = kXPortOpenPauseMs;
};
