// The controller's link: real TCP to the in-process device server on 127.0.0.2, with a scripted
// device behind it answering each request with given bytes.

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "SimHarness.h"
#include "TestController.h"
#include "platform/Ticks.h"

namespace {
constexpr int kLongWaitMs = 10000;  // waits that must end long before their time-out
constexpr int kAtOnceMs = 5000;     // ... and this is "long before"

QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(i % 251);
    return bytes;
}

QByteArray WithBootSum(QByteArray frame) {
    return frame + char(TFlashWrRXCont::BootSum(reinterpret_cast<const quint8*>(frame.constData()),
                                                int(frame.size())));
}

// A controller connected through the tunnel to a scripted device; debug display on, dumps off.
struct Rig {
    explicit Rig(const SimServerOptions& options = TunnelHarness::TunnelOptions()) : sim(19200, options) {
        t.cont.DispDebugInfo = 1;
        t.cont.DispTxInfo = 0;
        t.cont.DispRecInfo = 0;
    }
    bool Open() {
        if (!sim.Start())
            return false;
        t.cont.TCPIPPara = sim.Para();
        return t.cont.OpenLink();
    }
    void Send(const QByteArray& bytes) { QCOMPARE(t.cont.SendData(bytes), int(bytes.size())); }
    QByteArray Take(int count) {
        QByteArray bytes;
        while (count-- > 0) bytes += char(t.cont.RxByte());
        return bytes;
    }
    // The "RX: " dumps of the memo, as the bytes they show.
    QList<QByteArray> RxDumps() const {
        QList<QByteArray> dumps;
        for (const QString& line : t.memo.Lines())
            if (line.startsWith(QLatin1String("RX: ")))
                dumps.append(QByteArray::fromHex(line.mid(4).toLatin1()));
        return dumps;
    }

    TunnelHarness sim;
    TestController t;
};
}  // namespace

class TestLink : public QObject {
    Q_OBJECT
  private slots:
    // 2,000 bytes come in read events of at most 1,024 bytes, and the wait sees them all.
    void answerSplitOverReadEvents() {
        Rig rig;
        const QByteArray answer = Pattern(2000);
        rig.sim.Device().On("\x01", answer);
        QVERIFY(rig.Open());
        rig.t.cont.DispRecInfo = 1;

        rig.Send("\x01");
        QVERIFY(rig.t.cont.WaitRxCount(1000, 2000));
        QCOMPARE(rig.t.cont.RxCount(), 2000);
        QCOMPARE(rig.Take(2000), answer);
        const QList<QByteArray> dumps = rig.RxDumps();
        QVERIFY(dumps.size() >= 2);
        for (const QByteArray& d : dumps) QVERIFY(d.size() <= 1024);
        QCOMPARE(dumps.join(), answer);
    }

    // A byte that comes after its exchange has ended is gone once the next request is sent.
    void lateByteDiscardedBySend() {
        Rig rig;
        rig.sim.Device().On("\x10", {{"\x06", 0}, {"\xEE", 100}});
        rig.sim.Device().On("\x11", "\x07");
        QVERIFY(rig.Open());

        rig.Send("\x10");
        QVERIFY(rig.t.cont.WaitRxByte(0x06, 1000));
        QVERIFY(rig.t.cont.WaitRxCount(1000, 1));  // the late 0xEE, unread
        rig.Send("\x11");
        QCOMPARE(rig.t.cont.RxCount(), 0);
        QVERIFY(rig.t.cont.WaitRxByte(0x07, 1000));
        QCOMPARE(rig.t.cont.RxCount(), 0);
    }

    // A late byte that lands while the tool sleeps without handling events is still in the system
    // when the next request goes out (its read notification may come after the send, as under
    // Wine): the send takes it, dumps it, and the answer is what follows.
    void lateByteHeldBySystemDiscardedBySend() {
        QTcpServer device;
        QVERIFY(device.listen(QHostAddress(QString::fromLatin1(kSimAddress)), 0));
        TestController t;
        t.cont.DispDebugInfo = 1;
        t.cont.DispTxInfo = 0;
        t.cont.TCPIPPara = SimPara(device.serverPort());
        QVERIFY(t.cont.OpenLink());
        QVERIFY(QTest::qWaitFor([&] { return device.hasPendingConnections(); }, 3000));
        QTcpSocket* peer = device.nextPendingConnection();

        peer->write("\xEE");
        QVERIFY(peer->flush());
        Ticks::SleepMs(50);  // loopback delivers it meanwhile; no events are handled
        t.cont.SendData(QByteArray("\x11"));
        peer->write("\x07");
        QVERIFY(peer->flush());
        QVERIFY(t.cont.WaitRxByte(0x07, 1000));
        QCOMPARE(t.cont.RxCount(), 0);
        QCOMPARE(t.memo.Lines().value(0), QStringLiteral("RX: EE "));
    }

    // Bit-rate matching repeats its 0x00 every 50 ms; the echo of the first may come after the
    // second has gone out (late read notifications on Windows), and must still count: stale bytes
    // go once, before the first 0x00, not before every repeat. Here every echo is 70 ms late.
    void lateEchoDuringMatchingRepeats() {
        Rig rig;
        rig.sim.Device().On(QByteArray(1, '\0'), {{QByteArray(1, '\0'), 70}});
        rig.sim.Device().On("\x55", "\xE6");
        QVERIFY(rig.Open());

        QVERIFY(rig.t.cont.SyncBitRate());
        // The first echo came during the repeats; the second one's echo, after the 0x55, is passed
        // over on the way to its answer.
        QCOMPARE(rig.sim.Device().Heard(), QByteArray("\0\0\x55", 3));
    }

    // Every send starts the ring at 0, so only an answer longer than the ring would reach its end;
    // the positions are moved near the end between the send and its answer instead.
    void ringPassesItsEnd() {
        Rig rig;
        const QByteArray answer = Pattern(2000);
        rig.sim.Device().On("\x20", answer);
        QVERIFY(rig.Open());

        rig.Send("\x20");
        rig.t.cont.Rx.SetPositions(16000, 16000);
        QVERIFY(rig.t.cont.WaitRxCount(1000, 2000));
        QCOMPARE(rig.t.cont.RxCount(), 2000);
        QCOMPARE(rig.Take(1500), answer.left(1500));  // the reader passes 16,383 here
        QCOMPARE(rig.t.cont.RxCount(), 500);
        QCOMPARE(rig.Take(500), answer.mid(1500));
        QCOMPARE(rig.t.cont.RxCount(), 0);
        QCOMPARE(rig.t.cont.Rx.ReadPos(), (16000 + 2000) % 16384);
        QCOMPARE(rig.t.cont.Rx.WritePos(), (16000 + 2000) % 16384);
    }

    void waitRxByte_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("06") << QByteArray("\x06") << true << QStringList();
        QTest::newRow("86 11") << QByteArray("\x86\x11") << false
                               << QStringList{QStringLiteral("エラーコード: 11")};
        QTest::newRow("86 (time-out, real 300 ms)") << QByteArray("\x86") << false << QStringList();
    }
    // An unexpected byte is an error answer whose code follows; without a code only the time-out ends it.
    void waitRxByte() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, result);
        QFETCH(QStringList, log);
        Rig rig;
        rig.sim.Device().On("\x4D", answer);
        QVERIFY(rig.Open());
        rig.Send("\x4D");
        QCOMPARE(bool(rig.t.cont.WaitRxByte(0x06, 300)), result);
        QCOMPARE(rig.t.memo.Lines(), log);
    }

    void waitRxFrame_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("unread");  // bytes left in the ring afterwards
        const QByteArray good = WithBootSum(QByteArray::fromHex("3002AABB"));
        QByteArray badSum = good;
        badSum.back() = char(badSum.back() + 1);
        QTest::newRow("30 02 AA BB, sum right") << good << true << 0;
        QTest::newRow("30 02 AA BB, sum wrong") << badSum << false << 0;
        QTest::newRow("31 02 AA BB (wrong code)")
            << WithBootSum(QByteArray::fromHex("3102AABB")) << false << 5;
    }
    // A wrong response code fails at once and leaves the answer unread.
    void waitRxFrame() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, result);
        QFETCH(int, unread);
        Rig rig;
        rig.sim.Device().On("\x20", answer);
        QVERIFY(rig.Open());
        rig.Send("\x20");
        quint8 buf[258] = {};
        int len = 0;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(bool(rig.t.cont.WaitRxFrame(0x30, kLongWaitMs, len, buf)), result);
        QVERIFY(clock.elapsed() < kAtOnceMs);
        if (unread) {
            QVERIFY(rig.t.cont.WaitRxCount(1000, unread));
            QCOMPARE(rig.Take(unread), answer);
        } else {
            QCOMPARE(len, int(answer.size()));
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(buf), len), answer);
        }
    }

    void waitRxLongFrame_data() {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<bool>("result");
        QTest::newRow("size 1274 (RespBuf full)") << 1274u << true;
        QTest::newRow("size 1275") << 1275u << false;
        QTest::newRow("size FFFFFFFF") << 0xFFFFFFFFu << false;
    }
    // A long frame larger than RespBuf is refused at once instead of overflowing it.
    void waitRxLongFrame() {
        QFETCH(quint32, size);
        QFETCH(bool, result);
        QByteArray frame =
            QByteArray::fromHex("52") + char(size >> 24) + char(size >> 16) + char(size >> 8) + char(size);
        frame += Pattern(int(qMin(size, 1300u)));
        frame = WithBootSum(frame);
        Rig rig;
        rig.sim.Device().On("\x52", frame);
        QVERIFY(rig.Open());
        rig.Send("\x52");
        int len = 0;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(bool(rig.t.cont.WaitRxLongFrame(0x52, kLongWaitMs, len)), result);
        QVERIFY(clock.elapsed() < kAtOnceMs);
        if (result) {
            QCOMPARE(len, 1280);
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(rig.t.cont.RespBuf), len), frame);
        }
    }

    // Opening an open link closes it first; the device server then serves the new connection.
    void openLinkWhileConnected() {
        Rig rig;
        rig.sim.Device().On("\x30", "\x31");
        QVERIFY(rig.Open());
        QVERIFY(QTest::qWaitFor([&] { return rig.sim.Server().AcceptedCount() == 1; }, 3000));
        QVERIFY(rig.t.cont.OpenLink());
        QVERIFY(QTest::qWaitFor([&] { return rig.sim.Server().AcceptedCount() == 2; }, 3000));
        QCOMPARE(rig.sim.Server().RefusedCount(), 0);
        rig.Send("\x30");
        QVERIFY(rig.t.cont.WaitRxByte(0x31, 1000));
        // Small frames go out at once on every connection, the re-opened one included.
        QCOMPARE(rig.t.cont.ClientSocket1()->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    }

    // A close for a speed change leaves no connection behind at the device server, not even with
    // bytes still waiting to be sent: when the configuration write arrives, the tunnel is free.
    void closeForSpeedChange() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        SimServerOptions options = TunnelHarness::TunnelOptions();
        options.udpPort = TestUdpPort();
        Rig rig(options);
        QVERIFY(rig.Open());
        TunnelHarness& sim = rig.sim;
        TFlashWrRXCont& c = rig.t.cont;
        QVERIFY(QTest::qWaitFor([&] { return sim.Server().IsClientConnected(); }, 3000));
        QList<bool> connectedAtWrite;
        QObject::connect(sim.Server().XPort(), &SimXPortConfig::DatagramReceived, [&](const QByteArray& d) {
            if (d.size() > 3 && quint8(d.at(3)) == 0xFD)
                connectedAtWrite << sim.Server().IsClientConnected();
        });
        // The device server reads nothing until events are handled; with a small send buffer the
        // bulk of this waits in the tool.
        c.ClientSocket1()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        c.SendData(QByteArray(1 << 20, '\x55'));
        QVERIFY(c.ClientSocket1()->bytesToWrite() > 0);

        c.ChangeLinkSpeed(kSpeed38400);

        QCOMPARE(connectedAtWrite, QList<bool>{false});
        QCOMPARE(sim.Server().SerialBitRate(), 38400);
    }

    // Nothing listens: the refused connect ends the wait long before its time-out, with the
    // time-out's result, and the socket error is logged.
    void waitLinkStateWithoutListener() {
        const quint16 port = RefusingTcpPort();
        QVERIFY(port != 0);

        TestController t;
        t.cont.DispDebugInfo = 1;
        t.cont.SocketTimeout = kLongWaitMs;
        t.cont.TCPIPPara = SimPara(port);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!t.cont.OpenLink());
        QVERIFY(clock.elapsed() < kAtOnceMs);
        QVERIFY(!t.cont.IsLinkOpen());
        QVERIFY(t.ui.statusTexts.contains(QStringLiteral("ソケット処理中...")));
        QCOMPARE(t.memo.Lines().size(), 1);
        QVERIFY(t.memo.Lines().first().startsWith(QStringLiteral("ClientSocket Error : ")));
        // A send on the closed link sends nothing.
        QCOMPARE(t.cont.SendData(QByteArray("\x00", 1)), 0);
    }

    void dumpGating_data() {
        QTest::addColumn<int>("debug");
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("rx");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("TX on, RX on, debug off") << 0 << 1 << 1 << QStringList();
        QTest::newRow("TX on, debug on")
            << 1 << 1 << 0 << QStringList{QStringLiteral("TX: 02 00 4F 01 93 03 E8 0D ")};
        QTest::newRow("RX on, debug on") << 1 << 0 << 1 << QStringList{QStringLiteral("RX: 06 ")};
        QTest::newRow("TX off, RX off, debug on") << 1 << 0 << 0 << QStringList();
    }
    // The dumps appear only when their direction's switch and debug display are both on.
    void dumpGating() {
        QFETCH(int, debug);
        QFETCH(int, tx);
        QFETCH(int, rx);
        QFETCH(QStringList, log);
        const QByteArray request = QByteArray::fromHex("02004F019303E80D");
        Rig rig;
        rig.sim.Device().On(request, "\x06");
        QVERIFY(rig.Open());
        rig.t.cont.DispDebugInfo = debug;
        rig.t.cont.DispTxInfo = tx;
        rig.t.cont.DispRecInfo = rx;
        rig.Send(request);
        QVERIFY(rig.t.cont.WaitRxCount(1000, 1));
        QCOMPARE(rig.t.memo.Lines(), log);
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
