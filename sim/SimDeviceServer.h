#pragma once

#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include "SimOptions.h"
#include "SimSerialLine.h"
#include "SimTranscript.h"

class QTcpSocket;
class SimXPortConfig;

// The X-Port device server: a TCP tunnel to its serial port, one connection at a time, and the
// UDP configuration port that sets the serial speed.
//
// A second client that connects while one is served is closed again (after a short grace period in
// which the first one's close may still arrive). An accepted configuration write resets the unit:
// the TCP connection drops, the serial port takes the new speed, and connections are taken again
// once the reset delay has passed; a client that connects during the reset is served after it.
class SimDeviceServer : public QObject {
    Q_OBJECT
  public:
    SimDeviceServer(const SimServerOptions& options, const SimXPortOptions& xportOptions,
                    QObject* parent = nullptr);
    ~SimDeviceServer() override;

    // Listens on the TCP port and opens the UDP configuration port (unless it is 0).
    bool Start();
    QString ErrorString() const { return m_error; }
    QHostAddress Address() const { return m_options.address; }
    quint16 Port() const;  // the port really listened on

    // The device behind the serial port (not owned).
    void SetDevice(SimUartDevice* device) { m_line.SetDevice(device); }
    SimSerialLine& Line() { return m_line; }
    SimTranscript& Transcript() { return m_transcript; }
    SimXPortConfig* XPort() const { return m_xport; }  // nullptr without a UDP port

    // The serial port's speed. Setting it here is a test's shortcut: no reset, no dropped link.
    int SerialBitRate() const { return m_line.BitRate(); }
    void SetSerialBitRate(int bitRate);
    int Selector() const;

    // What an accepted configuration write does to the unit.
    void ResetUnit(int selector);
    // The unit loses power and comes back: the link drops, what is on the line is lost, the serial
    // port comes up at its configured speed, and connections are taken once the reset delay has
    // passed.
    void PowerCut();
    bool IsResetting() const { return m_resetTimer.isActive(); }
    // Closes the client's connection, as a failing unit would.
    void DropConnection();

    bool IsClientConnected() const { return m_client != nullptr; }
    int AcceptedCount() const { return m_accepted; }
    int RefusedCount() const { return m_refused; }

  signals:
    void UnitReset(int bitRate);

  private:
    void TakePendingConnections();
    void Refuse(QTcpSocket* socket);
    void Release(bool abort);
    void WriteToClient(const QByteArray& bytes);
    void Restart(int bitRate);

    SimServerOptions m_options;
    SimXPortOptions m_xportOptions;
    SimTranscript m_transcript;
    SimSerialLine m_line;
    QTcpServer m_server;
    SimXPortConfig* m_xport = nullptr;
    QTcpSocket* m_client = nullptr;
    QTimer m_resetTimer;
    QTimer m_graceTimer;
    QString m_error;
    int m_accepted = 0;
    int m_refused = 0;
};
