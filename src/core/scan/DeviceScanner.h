#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

#include "scan/FoundServer.h"

class QHostAddress;
class XPortSharedEndpoint;

// Finds the device servers among a list of IPv4 addresses: asks each one the read-only
// configuration query (0xF8) on its UDP configuration port, paced, once more where no answer came,
// and collects every answer. Nothing is ever written to a device server here.
//
// Runs on the thread that makes it, which must keep handling events; Start returns at once and the
// signals tell the rest:
//   Progress(settled, total)  addresses that answered or were asked their last time
//   ServerFound(server)       a device server answered (its first answer only)
//   ServerChanged(server)     its device information came after its answer
//   Finished(cancelled)       the last wait is over, or Cancel() was called
class DeviceScanner : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRate = 400;          // datagrams a second: a few hundred at most
    static constexpr int kRetryAfterMs = 600;  // an address still silent this long is asked again
    static constexpr int kAnswerMs = 1000;     // how long a device server may take to answer
    static constexpr int kTailMs = 500;        // the least wait after the last datagram
    static constexpr int kGraceMs = 100;       // once all answered: for device information on its way

    explicit DeviceScanner(QObject* parent = nullptr);
    ~DeviceScanner() override;

    // Goes through `endpoint`, started and on this thread, instead of binding the configuration port
    // itself for the length of the scan (a scan followed by speed changes keeps one endpoint). A
    // device server whose speed change is under way on that endpoint answers the change, not the scan.
    void SetEndpoint(XPortSharedEndpoint* endpoint) { m_endpoint = endpoint; }
    void SetRate(int datagramsPerSecond) { m_rate = qMax(1, datagramsPerSecond); }

    // Starts asking `addresses`; false, with nothing sent, when the configuration port cannot be had.
    bool Start(const QList<quint32>& addresses);
    // Sends nothing more and finishes at once (Finished(true)).
    void Cancel();
    bool IsRunning() const { return m_running; }

    int Total() const { return int(m_targets.size()); }
    int DatagramsSent() const { return m_datagrams; }
    // Every device server that answered, in the order of their answers.
    const QList<FoundServer>& Found() const { return m_found; }

  signals:
    void Progress(int settled, int total);
    void ServerFound(const FoundServer& server);
    void ServerChanged(const FoundServer& server);
    void Finished(bool cancelled);

  private:
    struct Target {
        int sends = 0;
        int found = -1;  // index into m_found
        qint64 firstSentMs = -1;
        QByteArray devInfo;  // a device-information datagram that came before the answer
    };

    void Tick();
    void Send(int index);
    void Receive(const QByteArray& datagram, const QHostAddress& peer);
    static void TakeDevInfo(FoundServer& server, const QByteArray& datagram);
    void EmitProgress();
    bool Done(qint64 now) const;
    void Finish(bool cancelled);

    XPortSharedEndpoint* m_endpoint = nullptr;
    std::unique_ptr<XPortSharedEndpoint> m_ownEndpoint;
    QList<quint32> m_targets;
    std::vector<Target> m_state;
    QHash<quint32, int> m_index;
    QList<FoundServer> m_found;
    std::deque<int> m_retries;  // in the order of their first query, so each is due after the one before
    int m_next = 0;             // the next address to ask the first time
    int m_settled = 0;
    int m_reported = -1;
    int m_datagrams = 0;
    int m_rate = kRate;
    double m_tokens = 0;
    qint64 m_lastTickMs = 0;
    qint64 m_lastSendMs = 0;
    qint64 m_lastFirstSendMs = 0;
    qint64 m_lastAnswerMs = 0;
    bool m_running = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QMetaObject::Connection m_listening;
};
