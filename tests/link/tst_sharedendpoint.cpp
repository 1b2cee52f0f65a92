// The UDP configuration endpoint a fleet run shares: every datagram reaches the speed change that
// waits for the device server it came from, and no other.

#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

#include "TestSupport.h"
#include "proto/XPortFrames.h"
#include "xport/TXPortUDP.h"
#include "xport/XPortSharedEndpoint.h"

namespace {
constexpr int kRounds = 10;
constexpr int kMarkPos = 100;  // where a reply carries its sender's last octet
constexpr int kRoundTimeoutMs = 5000;

QHostAddress Loopback(int last) {
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

// Device servers on 127.0.0.2 and 127.0.0.3 that hold back their answers to the query until both
// queries are in, then answer both at once, each reply marked with its sender.
class TwinServers : public QObject {
  public:
    TwinServers() {
        for (int i = 0; i < 2; ++i) {
            auto& s = m_servers[i];
            s.socket = std::make_unique<QUdpSocket>();
            bound = s.socket->bind(Loopback(2 + i), TestUdpPort(),
                                   QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) &&
                    (i == 0 || bound);
            connect(s.socket.get(), &QUdpSocket::readyRead, this, [this, i] { Read(i); });
        }
    }
    bool bound = false;

  private:
    struct Server {
        std::unique_ptr<QUdpSocket> socket;
        QNetworkDatagram query;  // held back
    };
    void Read(int i) {
        Server& s = m_servers[i];
        while (s.socket->hasPendingDatagrams()) s.query = s.socket->receiveDatagram();
        if (!m_servers[0].query.isValid() || !m_servers[1].query.isValid())
            return;
        for (int k = 0; k < 2; ++k) {
            QByteArray reply(XPortFrames::kReplyLen, '\0');
            reply[XPortFrames::kCommandPos] = char(0xF9);
            reply[kMarkPos] = char(2 + k);
            Server& t = m_servers[k];
            t.socket->writeDatagram(reply, t.query.senderAddress(), quint16(t.query.senderPort()));
            t.query = QNetworkDatagram();
        }
    }
    Server m_servers[2];
};

// One speed change's query on a thread of its own, as a fleet worker makes it.
struct Change {
    int server = 0;  // last octet of the device server asked
    bool answered = false;
    int mark = -1;  // last octet of the one that answered
};
}  // namespace

class TestSharedEndpoint : public QObject {
    Q_OBJECT
  private slots:
    void answersAtTheSameMoment() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        XPortSharedEndpoint shared;
        QVERIFY(shared.Start());
        TwinServers servers;
        QVERIFY(servers.bound);
        for (int round = 0; round < kRounds; ++round) {
            Change changes[2] = {{2}, {3}};
            QEventLoop loop;
            int running = 2;
            std::unique_ptr<QThread> threads[2];
            for (Change& c : changes) {
                auto& t = threads[&c - changes];
                t.reset(QThread::create([&c, &shared] {
                    StringListMemo memo;
                    TXPortUDP udp(nullptr, &memo, &shared);
                    udp.SendCmd(Loopback(c.server).toString(), XPortFrames::kCmdQuery);
                    c.answered = udp.WaitRecv(XPortFrames::kReplyLen);
                    c.mark = udp.RecvBuf[kMarkPos];
                }));
                connect(t.get(), &QThread::finished, &loop, [&] {
                    if (--running == 0)
                        loop.quit();
                });
                t->start();
            }
            QTimer::singleShot(kRoundTimeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            for (auto& t : threads) QVERIFY(t->wait(kRoundTimeoutMs));
            for (const Change& c : changes) {
                QVERIFY2(c.answered,
                         qPrintable(QStringLiteral("round %1, 127.0.0.%2").arg(round).arg(c.server)));
                QCOMPARE(c.mark, c.server);
            }
        }
    }

    // Nobody waits for 127.0.0.4: its datagram goes nowhere, with a line that says so.
    void strangerDropped() {
        XPortSharedEndpoint shared;
        QVERIFY(shared.Start());
        QStringList lines;
        shared.SetDebugLog([&lines](const QString& line) { lines << line; });
        StringListMemo memo;
        TXPortUDP waiting(nullptr, &memo, &shared);
        waiting.SendCmd(Loopback(2).toString(), XPortFrames::kCmdQuery);  // nobody there answers
        QVERIFY(!shared.Deliver(QByteArray(XPortFrames::kReplyLen, '\0'), Loopback(4), TestUdpPort()));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("127.0.0.4")));
        QVERIFY(shared.Deliver(QByteArray(XPortFrames::kReplyLen, '\0'), Loopback(2), TestUdpPort()));
        QCOMPARE(waiting.RecvLen, 0);  // handled only once its thread handles events
        QCoreApplication::processEvents();
        QCOMPARE(waiting.RecvLen, XPortFrames::kReplyLen);
        // Gone: nothing more reaches it.
        shared.Detach(&waiting);
        QVERIFY(!shared.Deliver(QByteArray(XPortFrames::kReplyLen, '\0'), Loopback(2), TestUdpPort()));
    }
};

QTEST_GUILESS_MAIN(TestSharedEndpoint)
#include "tst_sharedendpoint.moc"
