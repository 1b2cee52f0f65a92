#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include "controller/LogMemo.h"

class EventWait;
class XPortEndpoint;
class XPortSocketEndpoint;

// One serial-speed change's conversation with the device server's UDP configuration port: sends
// requests to the device server through an endpoint (XPortEndpoint.h: a socket of its own on local
// port 30718, or the process's shared one) and keeps the last datagram it received. Datagrams are
// handled on the caller's thread whenever it processes events (WaitRecv and the re-open check), so
// no locking is needed.
class TXPortUDP : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRecvBufSize = 1024;
    static constexpr int kAnswerTimeoutMs = 1000;

    // `shared`: the endpoint to go through (not owned); nullptr: a socket of the change's own.
    TXPortUDP(QObject* owner, LogMemo* logMemo, XPortEndpoint* shared = nullptr);
    ~TXPortUDP() override;

    // Appends one line under the memo's 1000-line rule; not subject to the debug display switch.
    void AddLog(const QString& text);

    int UDPOpen();
    int UDPClose();
    int UDPCheckOpen();
    int IsOpen() const;

    void SendCmd(const QString& host, quint8 command);
    void SendCmdData(const QString& host, quint8 command, int count, const quint8* bytes);
    // True once a datagram of at least `minimum` bytes from the device server has been kept.
    int WaitRecv(int minimum);
    int DispDevInfo(int length, const quint8* bytes);
    // One received datagram. Only the device server (the address last sent to, from any port) can
    // supply an answer; device information is logged from whoever sends it.
    void IdUDPServer1UDPRead(const QByteArray& datagram, const QHostAddress& peer);
    // A datagram the endpoint received: handled, and the wait woken.
    void Receive(const QByteArray& datagram, const QHostAddress& peer);

    void SetAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }
    // After every bind of a socket of its own (the shared endpoint was bound once, long before).
    void SetOpenPauseMs(int ms);

    quint8 RecvBuf[kRecvBufSize] = {};  // the last answer, from its first byte
    int RecvLen = 0;                    // bytes of it kept in RecvBuf; 0 before every send
    int DumpSw = 0;                     // non-zero: hexadecimal lines for every datagram

  private:
    void Send(const QString& host, const QByteArray& datagram);

    LogMemo* m_memo = nullptr;
    EventWait* m_wait = nullptr;
    XPortEndpoint* m_endpoint = nullptr;
    XPortSocketEndpoint* m_ownSocket = nullptr;  // the endpoint when there is no shared one
    QHostAddress m_deviceServer;                 // where the last request went; answers must come from there
    int m_answerTimeoutMs = kAnswerTimeoutMs;
};
