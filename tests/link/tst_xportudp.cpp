#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include "TestSupport.h"
#include "proto/HexText.h"
#include "proto/RwFrame.h"
#include "xport/TXPortUDP.h"

namespace {
const QString kTimeOver = QStringLiteral("レスポンス待ち　タイムオーバー");
const QString kOpenError = QStringLiteral("接続エラー");
// What the simulated unit reports about itself.
const QStringList kSimDevInfo = {QStringLiteral("ID : V7"), QStringLiteral("Firmware : 6.5"),
                                 QStringLiteral("MAC Address : 02-56-51-37-00-01")};
constexpr int kShortAnswerTimeoutMs = 200;  // only where nothing is meant to answer
constexpr int kShortReopenMs = 100;         // only where the port stays taken

QHostAddress Loopback(int last) {
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

// A reply whose bytes all differ, with byte 21 at 0x4A.
QByteArray Reply(int length, quint8 command = 0xF9) {
    QByteArray d(length, '\0');
    for (int i = 0; i < length; ++i) d[i] = char(i * 3 + 1);
    d[0] = d[1] = d[2] = '\0';
    if (length > 3)
        d[3] = char(command);
    if (length > 21)
        d[21] = char(0x4A);
    return d;
}

QByteArray DevInfo(int length) {
    QByteArray d(30, '\0');
    d[3] = char(0xF7);
    d[6] = char(0x31);
    d[7] = char(2);
    d[8] = 'Q';
    d[9] = 'x';
    d.replace(24, 6, QByteArray::fromHex("A1B2C3D4E5F6"));
    return d.leftJustified(length, '\0', true);
}
const QStringList kDevInfoLines = {QStringLiteral("ID : Qx"), QStringLiteral("Firmware : 2.3"),
                                   QStringLiteral("MAC Address : A1-B2-C3-D4-E5-F6")};

// A stand-in device server on 127.0.0.2 (this test's configuration port) whose answers the test chooses: the
// query is answered with `queryReplies`, a write with `writeReply` (none when empty), each sent from `from`.
class ScriptedXPort : public QObject {
  public:
    ScriptedXPort() {
        bound =
            socket.bind(Loopback(2), TestUdpPort(), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram in = socket.receiveDatagram();
                received << in.data();
                const quint8 command = in.data().size() > 3 ? quint8(in.data().at(3)) : 0;
                QList<QByteArray> out = command == 0xF8 ? queryReplies : QList<QByteArray>{};
                if (command == 0xFD && !writeReply.isEmpty())
                    out << writeReply;
                for (const QByteArray& d : std::as_const(out))
                    from->writeDatagram(d, in.senderAddress(), quint16(in.senderPort()));
            }
        });
    }
    QUdpSocket socket;
    QUdpSocket* from = &socket;
    bool bound = false;
    QList<QByteArray> queryReplies;
    QByteArray writeReply = QByteArray::fromHex("00000000");  // no pause, no time-out
    QList<QByteArray> received;
};

// A socket that is not the device server's configuration port: another loopback host, or the
// device server's address on another port.
struct Stranger {
    Stranger(const QHostAddress& address, quint16 port) {
        bound = socket.bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    }
    // To the tool's port, where every host's datagrams arrive.
    void SendToTool(const QByteArray& d) { socket.writeDatagram(d, Loopback(1), TestUdpPort()); }
    QUdpSocket socket;
    bool bound = false;
};

// The controller pointed at the device server on 127.0.0.2, with the short pauses of the tests.
struct Tool : TestController {
    explicit Tool(int answerTimeoutMs = TXPortUDP::kAnswerTimeoutMs) {
        cont.TCPIPPara.IPAddr = QString::fromLatin1(kSimAddress);
        cont.UdpTimeoutMs = answerTimeoutMs;
    }
    QStringList Lines() const { return memo.Lines(); }
};

// The configuration port of the simulator alone, with its writes recorded.
struct SimXPort {
    explicit SimXPort(const SimXPortOptions& options = {})
        : config(options, [this](int selector) { applied << selector; }) {
        started = config.Start(Loopback(2), TestUdpPort());
        QObject::connect(&config, &SimXPortConfig::DatagramReceived, &config,
                         [this](const QByteArray& d) { received << d; });
    }
    QList<QByteArray> Writes() const {
        QList<QByteArray> writes;
        for (const QByteArray& d : received)
            if (d.size() > 3 && quint8(d.at(3)) == 0xFD)
                writes << d;
        return writes;
    }
    QList<int> applied;
    QList<QByteArray> received;
    SimXPortConfig config;
    bool started = false;
};
}  // namespace

class TestXPortUdp : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE(); }

    // Which replies to the query count, and what is written back for them.
    void queryReply_data() {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("123 bytes") << QList<QByteArray>{Reply(123)} << false;
        QTest::newRow("100 + 100 bytes") << QList<QByteArray>{Reply(100), Reply(100)} << false;
        QTest::newRow("124 bytes F9") << QList<QByteArray>{Reply(124)} << true;
        QTest::newRow("124 bytes 00") << QList<QByteArray>{Reply(124, 0x00)} << true;
        QTest::newRow("124 bytes FB") << QList<QByteArray>{Reply(124, 0xFB)} << true;
        QTest::newRow("1500 bytes") << QList<QByteArray>{Reply(1500)} << true;
    }
    void queryReply() {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(bool, accepted);
        ScriptedXPort xport;
        QVERIFY(xport.bound);
        xport.queryReplies = replies;
        Tool t(kShortAnswerTimeoutMs);

        QCOMPARE(bool(t.cont.SetXPortSpeed(kSpeed115200, QStringLiteral("127.0.0.2"))), accepted);

        QByteArray write = QByteArray::fromHex("000000FD") + replies.last().mid(4, 120);
        write[21] = char(0x48);
        const QList<QByteArray> expected = accepted
                                               ? QList<QByteArray>{QByteArray::fromHex("000000F8"), write}
                                               : QList<QByteArray>{QByteArray::fromHex("000000F8")};
        QCOMPARE(xport.received, expected);
        QCOMPARE(t.Lines(), accepted ? QStringList() : QStringList{kTimeOver});
    }

    // The simulator's record comes back with only the selector's low 4 bits changed.
    void rewritesRecord_data() {
        QTest::addColumn<int>("speedCode");
        QTest::addColumn<int>("selector");
        QTest::newRow("4") << 4 << 0x8;
        QTest::newRow("2") << 2 << 0x0;
        QTest::newRow("3") << 3 << 0x9;
        QTest::newRow("7") << 7 << 0x1;
    }
    void rewritesRecord() {
        QFETCH(int, speedCode);
        QFETCH(int, selector);
        SimXPortOptions options;
        options.wrongAck = true;  // spares the pause after an accepted write
        SimXPort sim(options);
        QVERIFY(sim.started);
        sim.config.SetSelector(0xA);
        QByteArray record = sim.config.Record();
        QCOMPARE(quint8(record.at(17)), quint8(0x4A));
        Tool t;

        QVERIFY(t.cont.SetXPortSpeed(speedCode, QStringLiteral("127.0.0.2")));

        record[17] = char(0x40 | selector);
        QCOMPARE(sim.Writes(), QList<QByteArray>{QByteArray::fromHex("000000FD") + record});
        QCOMPARE(sim.config.Record(), record);
        QCOMPARE(sim.applied, QList<int>{selector});
        QCOMPARE(t.Lines(), QStringList());
    }

    // What follows the write: the pause only after 0xFB, device information ends the wait. The
    // pause is long where it must not be taken, so that taking it shows however loaded the machine.
    void acknowledgement_data() {
        QTest::addColumn<SimXPortOptions>("options");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("paused");
        SimXPortOptions wrong, none, devInfo;
        wrong.wrongAck = true;
        none.noAck = true;
        devInfo.noAck = true;
        devInfo.devInfoAtMs = {50};
        QTest::newRow("FB") << SimXPortOptions() << QStringList() << true;
        QTest::newRow("FA") << wrong << QStringList() << false;
        QTest::newRow("none (time-out)") << none << QStringList{kTimeOver} << false;
        QTest::newRow("device information") << devInfo << kSimDevInfo << false;
    }
    void acknowledgement() {
        QFETCH(SimXPortOptions, options);
        QFETCH(QStringList, lines);
        QFETCH(bool, paused);
        SimXPort sim(options);
        QVERIFY(sim.started);
        Tool t(kShortAnswerTimeoutMs);
        constexpr int kTakenMs = 300;
        constexpr int kNeverMs = 60000;
        t.cont.UdpAckPauseMs = paused ? kTakenMs : kNeverMs;
        QElapsedTimer clock;
        clock.start();

        QVERIFY(t.cont.SetXPortSpeed(kSpeed38400, QStringLiteral("127.0.0.2")));

        if (paused)
            QVERIFY(clock.elapsed() >= kTakenMs);
        else
            QVERIFY(clock.elapsed() < kNeverMs);
        QCOMPARE(sim.applied, QList<int>{0x0});
        QCOMPARE(t.Lines(), lines);
    }

    // Only the device server's address may answer, from whichever port; a reply from elsewhere is
    // shown but not used, and the write is then never sent.
    void replySender_data() {
        QTest::addColumn<QHostAddress>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("127.0.0.3, same port") << Loopback(3) << int(TestUdpPort()) << false;
        QTest::newRow("127.0.0.2, another port") << Loopback(2) << int(TestUdpPort()) + 1 << true;
    }
    void replySender() {
        QFETCH(QHostAddress, address);
        QFETCH(int, port);
        QFETCH(bool, accepted);
        SimXPortOptions options;
        options.noAnswer = true;
        SimXPort sim(options);
        QVERIFY(sim.started);
        Stranger sender(address, quint16(port));
        QVERIFY(sender.bound);
        Tool t(kShortAnswerTimeoutMs);
        t.cont.DumpSw = 1;  // shows that the reply did reach the tool
        // Runs inside the tool's wait for the reply.
        QTimer::singleShot(20, &sender.socket, [&] { sender.SendToTool(Reply(124)); });

        QCOMPARE(bool(t.cont.SetXPortSpeed(kSpeed115200, QStringLiteral("127.0.0.2"))), accepted);

        QCOMPARE(sim.received.first(), QByteArray::fromHex("000000F8"));
        QCOMPARE(sim.Writes().size(), accepted ? 1 : 0);
        const QStringList lines = t.Lines();
        QCOMPARE(lines.mid(0, 2), (QStringList{QStringLiteral("TX : 00 00 00 F8 "),
                                               QStringLiteral("RX : ") + HexBytes(Reply(124))}));
        QCOMPARE(lines.contains(kTimeOver), !accepted);
    }

    // The configuration port held by a program that did not ask to share it: it is not taken from
    // that program, nothing is sent, and every attempt of the re-open check fails with its line.
    void portHeldElsewhere() {
        QUdpSocket holder;
        QVERIFY(holder.bind(Loopback(1), TestUdpPort()));
        ScriptedXPort xport;
        QVERIFY(xport.bound);
        xport.queryReplies = {Reply(124)};
        Tool t(kShortAnswerTimeoutMs);
        t.cont.UdpReopenMs = kShortReopenMs;

        QVERIFY(!t.cont.SetXPortSpeed(kSpeed115200, QStringLiteral("127.0.0.2")));

        QVERIFY(xport.received.isEmpty());
        QCOMPARE(holder.state(), QAbstractSocket::BoundState);
        const QStringList lines = t.Lines();
        QVERIFY2(lines.size() > 2, qPrintable(QString::number(lines.size())));
        QCOMPARE(lines.mid(0, 2), (QStringList{kOpenError, kTimeOver}));
        QCOMPARE(lines.mid(2), QStringList(lines.size() - 2, kOpenError));
    }

    // What one datagram leaves behind, from the device server or from elsewhere.
    void receivedDatagram_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("fromDeviceServer");
        QTest::addColumn<int>("dumpSw");
        QTest::addColumn<int>("recvLen");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("F7 30 bytes") << DevInfo(30) << true << 0 << 30 << kDevInfoLines;
        QTest::newRow("F7 30 bytes from 127.0.0.3")
            << DevInfo(30) << false << 0 << 0 << (kDevInfoLines + QStringList{kTimeOver});
        QTest::newRow("F7 29 bytes") << DevInfo(29) << true << 0 << 29 << QStringList();
        QTest::newRow("F7 30 bytes, dump")
            << DevInfo(30) << true << 1 << 30
            << (QStringList{QStringLiteral("TX : 00 00 00 F8 ")} + kDevInfoLines +
                QStringList{QStringLiteral("RX : ") + HexBytes(DevInfo(30))});
        QTest::newRow("1500 bytes") << Reply(1500) << true << 0 << 1024 << QStringList();
    }
    void receivedDatagram() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, fromDeviceServer);
        QFETCH(int, dumpSw);
        QFETCH(int, recvLen);
        QFETCH(QStringList, lines);
        ScriptedXPort xport;
        QVERIFY(xport.bound);
        Stranger stranger(Loopback(3), TestUdpPort());
        QVERIFY(stranger.bound);
        if (!fromDeviceServer)
            xport.from = &stranger.socket;
        xport.queryReplies = {datagram};
        StringListMemo memo;
        TXPortUDP udp(nullptr, &memo);
        udp.DumpSw = dumpSw;
        udp.SetAnswerTimeoutMs(kShortAnswerTimeoutMs);

        udp.SendCmd(QStringLiteral("127.0.0.2"), 0xF8);
        udp.WaitRecv(1);

        QCOMPARE(udp.RecvLen, recvLen);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(udp.RecvBuf), recvLen), datagram.left(recvLen));
        QCOMPARE(memo.Lines(), lines);
    }

    // The whole change: the link is closed first, the unit resets to the new speed, and the
    // re-opened link talks to the R/W at that speed.
    void changeLinkSpeed() {
        SimOptions options = TestSimOptions();
        options.app.bitRate = 38400;
        options.server.selector = 0x1;  // the device server still at 19200 bit/s
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        Tool t;
        t.cont.TCPIPPara = sim.Para();
        QVERIFY(t.cont.OpenLink());

        t.cont.ChangeLinkSpeed(kSpeed38400);

        QVERIFY(!t.cont.IsLinkOpen());
        QCOMPARE(sim.Server().SerialBitRate(), 38400);
        QVERIFY(t.cont.OpenLink());
        t.cont.SendData(RwFrame::ReadRomVersion());
        QVERIFY(t.cont.WaitRxCount(1000, RwFrame::kTextAnswerLen));
        QByteArray answer;
        while (t.cont.RxCount() > 0) answer += char(t.cont.RxByte());
        QVERIFY(RwFrame::Accepted(answer));
        QCOMPARE(RwFrame::Text(answer), options.app.romVersion);
    }
};

QTEST_GUILESS_MAIN(TestXPortUdp)
#include "tst_xportudp.moc"
