// The whole simulator through its tunnel: the R/W's application and boot program behind the device
// server, the hand-overs between them, power cycles and the flash kept in a file.

#include <QTemporaryDir>
#include <QTest>

#include "TcpTestClient.h"
#include "proto/RwFrame.h"

namespace {
// The simulator without its UDP port: these tests set the serial speed directly.
SimOptions TunnelOnly() {
    SimOptions o = TestSimOptions();
    o.server.udpPort = 0;
    return o;
}
}  // namespace

class TestTunnelRw : public QObject {
    Q_OBJECT
  private slots:
    void applicationAnswersAtItsSpeed_data() {
        QTest::addColumn<int>("lineRate");
        QTest::addColumn<QByteArray>("text");  // empty: no answer
        QTest::newRow("19200") << 19200 << QByteArray("1.00.0000");
        QTest::newRow("38400 (no answer, real 300 ms)") << 38400 << QByteArray();
    }
    void applicationAnswersAtItsSpeed() {
        QFETCH(int, lineRate);
        QFETCH(QByteArray, text);
        SimHarness sim(TunnelOnly());
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Server().SetSerialBitRate(lineRate);
        TcpTestClient client(sim.Port());
        QVERIFY(client.WaitConnected());
        const QByteArray answer =
            client.Exchange(RwFrame::ReadRomVersion(), RwFrame::kTextAnswerLen, text.isEmpty() ? 300 : 3000);
        QCOMPARE(RwFrame::Text(answer), text);
    }

    // Program mode hands the line to the boot program; its restart hands it back to the
    // application, which then reports its new version.
    void programModeAndRestart() {
        SimHarness sim(TunnelOnly());
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        TcpTestClient client(sim.Port());
        QVERIFY(client.WaitConnected());

        QVERIFY(RwFrame::Accepted(client.Exchange(RwFrame::SetProgMode(), RwFrame::kProgModeAnswerLen)));
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Boot);
        QCOMPARE(client.Exchange(QByteArray(1, '\0'), 1), QByteArray(1, '\0'));
        QCOMPARE(client.Exchange("\x55", 1), QByteArray("\xE6"));
        QCOMPARE(client.Exchange("\x9D", 1), QByteArray("\x9D"));
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
        QCOMPARE(RwFrame::Text(client.Exchange(RwFrame::ReadRomVersion(), RwFrame::kTextAnswerLen)),
                 sim.System().Options().boot.newRomVersion);
    }

    void powerCycle_data() {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("boot");  // starts in the boot program, else in the application
        QTest::newRow("programming complete") << true << false;
        QTest::newRow("programming cut short") << false << true;
    }
    void powerCycle() {
        QFETCH(bool, complete);
        QFETCH(bool, boot);
        SimHarness sim(TunnelOnly());
        sim.Flash().SetProgramComplete(complete);
        sim.Rw().PowerCycle();
        QCOMPARE(sim.Rw().CurrentMode() == SimRw::Mode::Boot, boot);
    }

    // The flash and its state outlive the simulator: a new one starts from the file.
    void flashFileAcrossInstances() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("flash.bin"));

        SimOptions first = TunnelOnly();
        first.server.flashOut = path;
        {
            SimHarness sim(first);
            sim.Flash().Data()[0x100] = char(0x5A);
            sim.Flash().SetProgramComplete(false);
            QVERIFY(sim.System().SaveFlash());
        }

        SimOptions second = TunnelOnly();
        second.server.flashIn = path;
        SimHarness sim(second);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QCOMPARE(sim.Flash().Data().at(0x100), char(0x5A));
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Boot);

        SimOptions missing = TunnelOnly();
        missing.server.flashIn = dir.filePath(QStringLiteral("none.bin"));
        SimHarness broken(missing);
        QVERIFY(!broken.Start());
    }
};

QTEST_GUILESS_MAIN(TestTunnelRw)
#include "tst_tunnel_rw.moc"
