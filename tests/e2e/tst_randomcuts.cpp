// The simulator's cuts at a byte of the serial line, which the random-cut runs draw from a seed.

#include <QTcpSocket>
#include <QTest>

#include "SimHarness.h"
#include "TcpTestClient.h"

class TestRandomCuts : public QObject {
    Q_OBJECT

  private slots:
    // The simulator's cuts land after exactly the byte they name, once: a dropped link leaves the
    // device as it was, a power cut brings it up afresh, the device server at its configured speed.
    void cutAtByte_data() {
        QTest::addColumn<bool>("power");
        QTest::newRow("link") << false;
        QTest::newRow("power") << true;
    }
    void cutAtByte() {
        QFETCH(bool, power);
        constexpr int kAt = 5;
        SimOptions options = TestSimOptions();
        (power ? options.server.powerCutAtByte : options.server.dropLinkAtByte) = kAt;
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Server().SetSerialBitRate(115200);
        // The boot program with a complete flash: only a power cycle brings up the application.
        sim.Rw().EnterBoot();

        TcpTestClient client(sim.Port());
        QVERIFY(client.WaitConnected());
        client.socket.write(QByteArray(kAt + 3, '\x11'));
        QVERIFY(client.WaitClosed());
        QCOMPARE(sim.Line().GetCounters().bytesToDevice, kAt);
        QCOMPARE(sim.Rw().CurrentMode(), power ? SimRw::Mode::Application : SimRw::Mode::Boot);
        QCOMPARE(sim.Server().SerialBitRate(), 115200);

        // Once only: the next connection carries every byte.
        TcpTestClient again(sim.Port());
        QVERIFY(again.WaitConnected());
        again.socket.write(QByteArray(kAt, '\x11'));
        QVERIFY(QTest::qWaitFor([&] { return sim.Line().GetCounters().bytesToDevice == 2 * kAt; }));
        QCOMPARE(again.socket.state(), QAbstractSocket::ConnectedState);
    }
};

QTEST_GUILESS_MAIN(TestRandomCuts)
#include "tst_randomcuts.moc"
