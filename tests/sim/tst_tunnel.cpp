// The device server's TCP tunnel and serial line: raw TCP clients on 127.0.0.2 against the
// in-process device server with a scripted device behind it.

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include "TcpTestClient.h"
#include "proto/XPortFrames.h"

namespace {
constexpr int kWaitMs = TcpTestClient::kWaitMs;
using Client = TcpTestClient;

QByteArray AllByteValues() {
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[i] = char(i);
    return bytes;
}
}  // namespace

class TestTunnel : public QObject {
    Q_OBJECT
  private slots:
    void oneConnectionAtATime() {
        TunnelHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Device().SetEcho(true);

        Client first(sim.Port());
        QVERIFY(first.WaitConnected());
        QCOMPARE(first.Exchange("A1", 2), QByteArray("A1"));

        // A second client is turned away while the first is served, and the first goes on.
        Client second(sim.Port());
        QVERIFY(second.WaitClosed());
        QCOMPARE(sim.Server().RefusedCount(), 1);
        QCOMPARE(first.Exchange("A2", 2), QByteArray("A2"));

        // Once the first has closed, a new one is served.
        first.socket.disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return !sim.Server().IsClientConnected(); }, kWaitMs));
        Client third(sim.Port());
        QVERIFY(third.WaitConnected());
        QCOMPARE(third.Exchange("C", 1), QByteArray("C"));
        QCOMPARE(sim.Server().AcceptedCount(), 2);
    }

    void speeds_data() {
        QTest::addColumn<int>("lineRate");
        QTest::addColumn<int>("deviceRate");
        QTest::addColumn<bool>("garbled");
        QTest::newRow("19200/19200") << 19200 << 19200 << false;
        QTest::newRow("115200/115200") << 115200 << 115200 << false;
        QTest::newRow("115200/19200") << 115200 << 19200 << true;
        QTest::newRow("9600/38400") << 9600 << 38400 << true;
    }
    // Every byte value, out to an echoing device and back: intact only while the speeds agree.
    void speeds() {
        QFETCH(int, lineRate);
        QFETCH(int, deviceRate);
        QFETCH(bool, garbled);
        TunnelHarness sim(deviceRate);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Server().SetSerialBitRate(lineRate);
        sim.Device().SetEcho(true);
        Client client(sim.Port());
        QVERIFY(client.WaitConnected());

        const QByteArray sent = AllByteValues();
        const QByteArray back = client.Exchange(sent, int(sent.size()));
        const QByteArray heard = sim.Device().Heard();
        QCOMPARE(heard.size(), sent.size());
        QCOMPARE(back.size(), sent.size());
        QCOMPARE(sim.Device().LineRates(), QList<int>(sent.size(), lineRate));
        for (int i = 0; i < sent.size(); ++i) {
            // A garbled byte is never the byte sent, in either direction.
            QCOMPARE(heard.at(i) != sent.at(i), garbled);
            QCOMPARE(back.at(i) != heard.at(i), garbled);
        }

        // The transcript holds both directions as sent and as received.
        QByteArray toDeviceSent;
        for (const SimTranscript::Entry& e : sim.Transcript().Entries()) {
            if (e.kind == SimTranscript::Kind::Event)
                continue;
            QCOMPARE(e.garbled, garbled);
            QCOMPARE(e.lineBitRate, lineRate);
            QCOMPARE(e.deviceBitRate, deviceRate);
            if (e.kind == SimTranscript::Kind::ToDevice)
                toDeviceSent += e.sent;
        }
        QCOMPARE(toDeviceSent, sent);
        QCOMPARE(sim.Transcript().Received(SimTranscript::Kind::ToDevice), heard);
        QCOMPARE(sim.Transcript().Received(SimTranscript::Kind::FromDevice), back);
    }

    // An answer delayed by the device holds back what it sends after it: a serial line keeps order.
    void delayedAnswerKeepsOrder() {
        TunnelHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Device().On("?", {{"1", 60}, {"2", 0}});
        Client client(sim.Port());
        QVERIFY(client.WaitConnected());
        QCOMPARE(client.Exchange("?", 2), QByteArray("12"));
    }

    // The benchmark's medians: to the bin, an outlier past the last bin still counts once.
    void tallyMedian() {
        MsTally tally;
        QCOMPARE(tally.Median(), 0.0);
        for (double ms : {0.05, 0.12, 0.13, 75.0}) tally.Add(ms);
        QCOMPARE(tally.Count(), 4);
        QVERIFY(qAbs(tally.Sum() - 75.30) < 1e-9);
        QVERIFY(qAbs(tally.Median() - 0.125) < 1e-9);
        tally.Add(90.0);
        QVERIFY(qAbs(tally.Median() - 0.135) < 1e-9);
    }

    // Real-time mode: the bytes take their serial time each way; wire time and the client's turnaround
    // are counted.
    void realTime() {
        SimServerOptions options = TunnelHarness::TunnelOptions();
        options.realTime = true;
        options.selector = 0x2;  // 9600 bit/s
        TunnelHarness sim(9600, options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Device().SetEcho(true);
        Client client(sim.Port());
        QVERIFY(client.WaitConnected());

        const QByteArray sent(48, 'x');
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(client.Exchange(sent, int(sent.size())), sent);
        // 48 bytes of 10 bits at 9600 bit/s cannot cross in less than 50 ms.
        QVERIFY(clock.elapsed() >= 50);
        QCOMPARE(client.Exchange(sent, int(sent.size())), sent);
        const SimSerialLine::Counters& c = sim.Line().GetCounters();
        QCOMPARE(c.bytesToDevice, 96);
        QCOMPARE(c.bytesFromDevice, 96);
        QVERIFY(qAbs(c.wireTimeMs - 200.0) < 1e-6);
        // One turnaround between the two exchanges, however many pieces each answer came in.
        QCOMPARE(c.turnaround.Count(), 1);
        QVERIFY(c.turnaround.Sum() >= 0 && c.turnaround.Sum() < SimSerialLine::kLongGapMs);
        QVERIFY(c.answerLate.Sum() >= 0);
    }

    // A configuration write resets the unit: the client is dropped, the serial port takes the new
    // speed, and a client that connects during the reset is served once it is over.
    void configurationWriteResetsUnit() {
        SimServerOptions options = TunnelHarness::TunnelOptions();
        options.udpPort = XPortFrames::Port();
        TunnelHarness sim(115200, options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Device().SetEcho(true);
        Client before(sim.Port());
        QVERIFY(before.WaitConnected());
        QVERIFY(QTest::qWaitFor([&] { return sim.Server().IsClientConnected(); }, kWaitMs));

        QByteArray record = sim.Server().XPort()->Record();
        record[XPortFrames::kRecordSelectorPos] = char(
            XPortFrames::RewriteSelector(quint8(record.at(XPortFrames::kRecordSelectorPos)), kSpeed115200));
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress(QString::fromLatin1(kSimAddress)), 0));
        udp.writeDatagram(XPortFrames::Write(record), QHostAddress(QString::fromLatin1(kSimAddress)),
                          XPortFrames::Port());
        QVERIFY(QTest::qWaitFor([&] { return udp.hasPendingDatagrams(); }, kWaitMs));
        QCOMPARE(quint8(udp.receiveDatagram().data().at(XPortFrames::kCommandPos)), XPortFrames::kCmdAck);

        QVERIFY(before.WaitClosed());
        QCOMPARE(sim.Server().SerialBitRate(), 115200);
        QVERIFY(sim.Server().IsResetting());
        Client during(sim.Port());
        QVERIFY(QTest::qWaitFor([&] { return sim.Server().AcceptedCount() == 2; }, kWaitMs));
        QVERIFY(!sim.Server().IsResetting());
        QCOMPARE(during.Exchange("\x55", 1), QByteArray("\x55"));
    }
};

QTEST_GUILESS_MAIN(TestTunnel)
#include "tst_tunnel.moc"
