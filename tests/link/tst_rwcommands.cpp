// The R/W application commands over real TCP to the in-process simulator on 127.0.0.2, with the
// simulated R/W's application behind the device server at its own speed.

#include <QElapsedTimer>
#include <QTest>

#include "SimHarness.h"
#include "TestController.h"

namespace {
// A controller linked to a simulated R/W whose application runs at the device server's speed.
// Only the display switches a test sets are on.
struct Rig {
    explicit Rig(const SimAppOptions& app = {}, int debug = 1, int tx = 0) : sim(Options(app)) {
        t.cont.DispDebugInfo = debug;
        t.cont.DispTxInfo = tx;
        t.cont.DispRecInfo = 0;
    }
    static SimOptions Options(const SimAppOptions& app) {
        SimOptions o = TestSimOptions();
        o.app = app;
        return o;
    }
    bool Open() {
        if (!sim.Start())
            return false;
        t.cont.TCPIPPara = sim.Para();
        return t.cont.OpenLink();
    }
    const QStringList& Log() const { return t.memo.Lines(); }

    SimHarness sim;
    TestController t;
};

// One command of the controller by its name, with its result.
int Run(TFlashWrRXCont& cont, const QString& command) {
    if (command == QLatin1String("DousaModeSet"))
        return cont.DousaModeSet(0, 0, 0, 8, 0);
    if (command == QLatin1String("ReadRomVersion(0)"))
        return cont.ReadRomVersion(0);
    if (command == QLatin1String("ReadRomVersion(1)"))
        return cont.ReadRomVersion(1);
    if (command == QLatin1String("ReadModelName(0)"))
        return cont.ReadModelName(0);
    if (command == QLatin1String("ReadModelName(1)"))
        return cont.ReadModelName(1);
    if (command == QLatin1String("SetProgMode"))
        return cont.SetProgMode();
    qFatal("unknown command %s", qPrintable(command));
}

const QString kModeSetDump = QStringLiteral("02 00 4E 07 00 00 00 08 01 00 00 03 63 0D ");
const QString kRomDump = QStringLiteral("02 00 4F 02 90 00 03 E6 0D ");
const QString kModelDump = QStringLiteral("02 00 4F 01 93 03 E8 0D ");
const QString kProgDump = QStringLiteral("02 00 4E 0A 9B 33 30 35 31 38 32 39 34 36 03 CE 0D ");
const QString kTx = QStringLiteral("TX: ");
}  // namespace

class TestRwCommands : public QObject {
    Q_OBJECT
  private slots:
    void answersAreRead() {
        Rig rig;
        QVERIFY(rig.Open());
        QCOMPARE(rig.t.cont.DousaModeSet(0, 0, 0, 8, 0), 1);
        QCOMPARE(rig.t.cont.ReadRomVersion(0), 1);
        QCOMPARE(QByteArray(rig.t.cont.RomVersion), QByteArray("1.00.0000"));
        QCOMPARE(rig.t.cont.ReadModelName(0), 1);
        QCOMPARE(QByteArray(rig.t.cont.ModelName), QByteArray("N417W4   "));
        QCOMPARE(rig.t.cont.CheckModelName(0), 1);
        QCOMPARE(rig.sim.Rw().CurrentMode(), SimRw::Mode::Application);
        QCOMPARE(rig.t.cont.SetProgMode(), 1);
        QCOMPARE(rig.sim.Rw().CurrentMode(), SimRw::Mode::Boot);
        QCOMPARE(rig.Log(), QStringList{QStringLiteral("ACK Recieve")});
    }

    // Which lines each command writes under the two display switches.
    void commandLog_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("debug");
        QTest::addColumn<int>("tx");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("DousaModeSet, debug+tx")
            << "DousaModeSet" << 1 << 1 << QStringList{"DousaModeSet: ", kModeSetDump, kTx + kModeSetDump};
        QTest::newRow("DousaModeSet, tx") << "DousaModeSet" << 0 << 1 << QStringList{};
        QTest::newRow("ReadRomVersion(0), debug+tx")
            << "ReadRomVersion(0)" << 1 << 1
            << QStringList{"ＲＯＭのバージョン情報", kRomDump, kTx + kRomDump};
        // The version request's dump is written even with debug display off.
        QTest::newRow("ReadRomVersion(0), tx") << "ReadRomVersion(0)" << 0 << 1 << QStringList{kRomDump};
        QTest::newRow("ReadRomVersion(0), debug") << "ReadRomVersion(0)" << 1 << 0 << QStringList{};
        QTest::newRow("ReadRomVersion(1), none")
            << "ReadRomVersion(1)" << 0 << 0 << QStringList{"ROM Version : 1.00.0000"};
        QTest::newRow("ReadModelName(0), debug+tx")
            << "ReadModelName(0)" << 1 << 1
            << QStringList{"機種名（ModelName）の取得", kModelDump, kTx + kModelDump};
        QTest::newRow("ReadModelName(1), none")
            << "ReadModelName(1)" << 0 << 0 << QStringList{"Module : N417W4   "};
        QTest::newRow("SetProgMode, debug+tx")
            << "SetProgMode" << 1 << 1
            << QStringList{"ST_PROG_MODE: ", kProgDump, kTx + kProgDump, "ACK Recieve"};
        QTest::newRow("SetProgMode, none") << "SetProgMode" << 0 << 0 << QStringList{};
    }
    void commandLog() {
        QFETCH(QString, command);
        QFETCH(int, debug);
        QFETCH(int, tx);
        QFETCH(QStringList, lines);
        Rig rig({}, debug, tx);
        QVERIFY(rig.Open());
        QCOMPARE(Run(rig.t.cont, command), 1);
        QCOMPARE(rig.Log(), lines);
    }

    // Answers one byte short of what each command waits for: real time-outs, so only these three.
    void shortAnswerTimesOut_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("ReadRomVersion, 16 bytes") << "ReadRomVersion(1)" << 0 << QStringList{"Time Over(10)"};
        QTest::newRow("ReadModelName, 16 bytes") << "ReadModelName(1)" << 0 << QStringList{};
        // The R/W goes to its boot program whatever it answered; only the log tells.
        QTest::newRow("SetProgMode, 5 bytes") << "SetProgMode" << 1 << QStringList{"Time Over(10)"};
    }
    void shortAnswerTimesOut() {
        QFETCH(QString, command);
        QFETCH(int, result);
        QFETCH(QStringList, lines);
        SimAppOptions app;
        app.shortAnswers = true;
        Rig rig(app);
        QVERIFY(rig.Open());
        QCOMPARE(Run(rig.t.cont, command), result);
        QCOMPARE(rig.Log(), lines);
    }

    void setProgModeWithLinkClosed() {
        TestController t;
        t.cont.DispDebugInfo = 1;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(t.cont.SetProgMode(), 1);
        // The wait counts whole milliseconds of the tick counter from a start that may fall late
        // in its millisecond: one millisecond short is still the whole wait.
        QVERIFY(clock.elapsed() >= 1500 - 1);
        QCOMPARE(t.memo.Lines().last(), QStringLiteral("Time Over(10)"));
        for (const QString& line : t.memo.Lines()) QVERIFY2(!line.startsWith(kTx), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestRwCommands)
#include "tst_rwcommands.moc"
