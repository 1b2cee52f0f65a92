#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QCommandLineParser;
class QUdpSocket;

// Options of the device server's UDP configuration port.
struct SimXPortOptions {
    bool noAnswer = false;       // 0xF8 gets no answer
    bool noAck = false;          // 0xFD gets no acknowledgement
    bool wrongAck = false;       // acknowledgement byte 3 other than 0xFB
    QList<int> devInfoAtMs;      // unsolicited 0xF7 datagrams this many ms after a write
    int resetDelayMs = 300;      // after a write the unit resets: no TCP for this long
    // devInfoAtMs also counts from every configuration query
    bool devInfoAfterQuery = false;

    static void AddOptions(QCommandLineParser& parser);
    static SimXPortOptions FromParser(const QCommandLineParser& parser);
};

// UDP port 30718 of the simulated device server: answers the configuration query with its
// 120-byte record and takes a configuration write, after which the unit resets with the new speed.
class SimXPortConfig : public QObject {
    Q_OBJECT
public:
    // `applyWrite(selector)` is called with the low 4 bits of record byte 17 of an accepted write.
    SimXPortConfig(const SimXPortOptions& options, std::function<void(int selector)> applyWrite,
                   QObject* parent = nullptr);
    bool Start(const QHostAddress& address, quint16 port);
    void SetSelector(int selector);  // the record's current speed selector
    int Selector() const;
    QByteArray Record() const;  // the 120-byte configuration record as the unit holds it now

signals:
    // Every datagram that reached the port, as received (tests look at what the tool wrote).
    void DatagramReceived(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};
