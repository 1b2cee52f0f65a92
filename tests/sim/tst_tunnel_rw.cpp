// The whole simulator through its tunnel: the R/W's application and boot program behind the device
// server, the hand-overs between them, power cycles and the flash kept in a file.

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TcpTestClient.h"
#include "proto/BootFrame.h"
#include "proto/RwFrame.h"

namespace {
using namespace BootFrame;

constexpr int kMatchingRate = 19200;
constexpr int kAppRate = 38400;    // the application's own speed, not the matching speed
constexpr int kBootRate = 115200;  // the speed the boot program is switched to
constexpr int kCutPage = 3;

// The simulator without its UDP port: these tests set the serial speed directly.
SimOptions TunnelOnly() {
    SimOptions o = TestSimOptions();
    o.server.udpPort = 0;
    return o;
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

QByteArray PageData(int n) {
    QByteArray page(kPageSize, 0);
    for (int i = 0; i < page.size(); ++i) page[i] = char(n * 31 + i);
    return page;
}

QByteArray PageFrame(int n) {
    return Program256(0xFFFC0000u + quint32(n) * kPageSize,
                      reinterpret_cast<const quint8*>(PageData(n).constData()));
}

// The tool's way into programming an RX231, the device server's speed set directly where the tool
// writes its configuration: program mode (when the application runs), matching, the boot speed,
// the first erase block erased and programming selected.
void EnterProgramming(SimHarness& sim, TcpTestClient& client) {
    if (sim.Rw().CurrentMode() == SimRw::Mode::Application) {
        sim.Server().SetSerialBitRate(sim.Rw().Application().UartBitRate());
        QVERIFY(RwFrame::Accepted(client.Exchange(RwFrame::SetProgMode(), RwFrame::kProgModeAnswerLen)));
    }
    sim.Server().SetSerialBitRate(kMatchingRate);
    QCOMPARE(client.Exchange(Hex("00"), 1), Hex("00"));
    QCOMPARE(client.Exchange(Hex("55"), 1), Hex("E6"));
    QCOMPARE(client.Exchange(SelectDevice("8a02"), 1), Hex("46"));
    QCOMPARE(client.Exchange(SelectBitRate(kBootRate / 100, 0, 2, 1), 1), Hex("06"));
    sim.Server().SetSerialBitRate(kBootRate);
    QCOMPARE(client.Exchange(Single(kAck), 1), Hex("06"));
    QCOMPARE(client.Exchange(Single(kEnterProgErase), 1), Hex("06"));
    QCOMPARE(client.Exchange(Single(kSelErase) + EraseBlockAt(0xFFFC0000u) + EraseBlockAt(kEndAddress), 3),
             Hex("060606"));
    QCOMPARE(client.Exchange(Single(kSelUserProg), 1), Hex("06"));
}

// Pages 0 up to kCutPage, where the fault cuts the update: no answer, the link drops.
void ProgramUntilCut(SimHarness& sim) {
    TcpTestClient client(sim.Port());
    QVERIFY(client.WaitConnected());
    EnterProgramming(sim, client);
    if (QTest::currentTestFailed())
        return;
    for (int n = 0; n < kCutPage; ++n) QCOMPARE(client.Exchange(PageFrame(n), 1), Hex("06"));
    client.received.clear();
    client.socket.write(PageFrame(kCutPage));
    QVERIFY(client.WaitClosed());
    QCOMPARE(client.received, QByteArray());
}

// A whole re-write past the cut page, ended with its end frame.
void Rewrite(SimHarness& sim, TcpTestClient& client) {
    EnterProgramming(sim, client);
    if (QTest::currentTestFailed())
        return;
    for (int n = 0; n <= kCutPage + 1; ++n) QCOMPARE(client.Exchange(PageFrame(n), 1), Hex("06"));
    QCOMPARE(client.Exchange(Program256(kEndAddress, nullptr), 1), Hex("06"));
}

// A flash file as written before it carried the R/W's settings (format 1), or of another format.
void WriteFlashFile(const QString& path, quint32 format, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out << quint32(0x56513746) << format << quint32(0xFFFC0000u) << false << data;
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
        // The restart is taken in the program/erase command wait, where an update ends.
        EnterProgramming(sim, client);
        QCOMPARE(client.Exchange(Program256(kEndAddress, nullptr), 1), Hex("06"));
        QCOMPARE(client.Exchange("\x9D", 1), QByteArray("\x9D"));
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
        sim.Server().SetSerialBitRate(sim.Rw().Application().UartBitRate());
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

    // A cut at a programming frame drops the link either way. A power cut brings the R/W back up
    // in a fresh boot program, once; a link drop (the tool killed) leaves the boot program waiting
    // for the next frame at its speed.
    void cutAtPage_data() {
        QTest::addColumn<bool>("powerCut");
        QTest::newRow("power cut") << true;
        QTest::newRow("link drop") << false;
    }
    void cutAtPage() {
        QFETCH(bool, powerCut);
        SimOptions options = TunnelOnly();
        options.app.bitRate = kAppRate;
        (powerCut ? options.boot.powerCutAtPage : options.boot.dropLinkAtPage) = kCutPage;
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        ProgramUntilCut(sim);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(!sim.Flash().ProgramComplete());
        QByteArray written;
        for (int n = 0; n < kCutPage; ++n) written += PageData(n);
        written += QByteArray(kPageSize, char(0xFF));
        QCOMPARE(sim.Flash().Data().left(written.size()), written);
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Boot);
        QCOMPARE(sim.Rw().Boot().UartBitRate(), powerCut ? kMatchingRate : kBootRate);
        QCOMPARE(sim.Rw().Application().UartBitRate(), kAppRate);
        QCOMPARE(sim.Server().SerialBitRate(), kBootRate);  // only the R/W lost power

        TcpTestClient again(sim.Port());
        QVERIFY(again.WaitConnected());
        if (powerCut) {
            Rewrite(sim, again);  // matched anew, and not cut again
        } else {
            QCOMPARE(again.Exchange(PageFrame(kCutPage), 1), Hex("06"));
            QCOMPARE(again.Exchange(Program256(kEndAddress, nullptr), 1), Hex("06"));
        }
        QVERIFY(sim.Flash().ProgramComplete());
    }

    // A bench across two runs: an update cut by a power loss in the first, saved; in the second the
    // R/W comes up in its boot program with its own settings, whatever the options say, and after
    // a re-write and the restart its application answers at its own speed.
    void recoveryAcrossRuns() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("flash.bin"));
        const QByteArray oldVersion("0.98.0000");

        SimOptions first = TunnelOnly();
        first.app.bitRate = kAppRate;
        first.app.romVersion = oldVersion;
        first.boot.powerCutAtPage = kCutPage;
        first.server.flashOut = path;
        {
            SimHarness sim(first);
            QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
            ProgramUntilCut(sim);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(sim.System().SaveFlash());
        }

        SimOptions second = TunnelOnly();
        second.server.flashIn = path;
        SimHarness sim(second);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Boot);
        QCOMPARE(sim.Rw().Boot().UartBitRate(), kMatchingRate);
        QCOMPARE(sim.Rw().Application().UartBitRate(), kAppRate);
        QCOMPARE(sim.Rw().Application().RomVersion(), oldVersion);
        QCOMPARE(sim.Flash().Data().left(kPageSize), PageData(0));

        TcpTestClient client(sim.Port());
        QVERIFY(client.WaitConnected());
        Rewrite(sim, client);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(client.Exchange(Single(kRestart), 1), Hex("9D"));
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
        sim.Server().SetSerialBitRate(kAppRate);
        QCOMPARE(RwFrame::Text(client.Exchange(RwFrame::ReadRomVersion(), RwFrame::kTextAnswerLen)),
                 second.boot.newRomVersion);
    }

    // Files a start takes or refuses. One written before the R/W's settings were kept (format 1)
    // still loads, and the options give the settings.
    void flashFile_data() {
        QTest::addColumn<int>("format");  // 0: no file
        QTest::addColumn<bool>("loads");
        QTest::newRow("format 1") << 1 << true;
        QTest::newRow("format 3") << 3 << false;
        QTest::newRow("missing") << 0 << false;
    }
    void flashFile() {
        QFETCH(int, format);
        QFETCH(bool, loads);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SimOptions options = TunnelOnly();
        options.server.flashIn = dir.filePath(QStringLiteral("flash.bin"));
        options.app.bitRate = kAppRate;
        SimFlash written;
        written.Data()[0x100] = char(0x5A);
        if (format)
            WriteFlashFile(options.server.flashIn, quint32(format), written.Data());

        SimHarness sim(options);
        QCOMPARE(sim.Start(), loads);
        if (!loads)
            return;
        QCOMPARE(sim.Flash().Data(), written.Data());
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Boot);
        QCOMPARE(sim.Rw().Application().UartBitRate(), kAppRate);
        QCOMPARE(sim.Rw().Application().RomVersion(), options.app.romVersion);
    }
};

QTEST_GUILESS_MAIN(TestTunnelRw)
#include "tst_tunnel_rw.moc"
