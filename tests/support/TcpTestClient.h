#pragma once

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include "SimHarness.h"

// A raw TCP client of the simulator's tunnel that collects whatever arrives. Its waits keep the
// event loop running, so the in-process simulator goes on working meanwhile.
class TcpTestClient {
  public:
    static constexpr int kWaitMs = 3000;

    explicit TcpTestClient(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress(QString::fromLatin1(kSimAddress)), port);
    }
    bool WaitConnected() {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }
    bool WaitClosed() {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               kWaitMs);
    }
    // Sends `bytes` and returns what came back once `count` bytes have (or after `waitMs`).
    QByteArray Exchange(const QByteArray& bytes, int count, int waitMs = kWaitMs) {
        received.clear();
        socket.write(bytes);
        (void)QTest::qWaitFor([&] { return received.size() >= count; }, waitMs);
        return received;
    }

    QTcpSocket socket;
    QByteArray received;
};
