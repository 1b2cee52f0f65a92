// Boot mode end to end: the controller against the whole in-process simulator on 127.0.0.2.

#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "image/EmbeddedImage.h"
#include "proto/BootFrame.h"

namespace {
using namespace BootFrame;

// Turns hex text into bytes for the expected frames and the fed sequences.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}
// Copies kIdCodeSize bytes from one of the controller's ID code tables, so the code can protect
// the simulator and be compared with request bytes.
QByteArray Id(const quint8* id16) {
    return QByteArray(reinterpret_cast<const char*>(id16), kIdCodeSize);
}
const QByteArray kIdCode1 = Id(TFlashWrRXCont::IDCode1);
const QByteArray kIdCode2 = Id(TFlashWrRXCont::IDCode2);

// Simulator options for one CPU type. An idCode given here protects the simulated boot program, as
// the protected rows use it.
SimOptions Options(int cpu, const QByteArray& idCode = {}) {
    SimOptions o = TestSimOptions();
    o.boot.cpuType = cpu;
    o.boot.idCode = idCode;
    return o;
}

// Only CPUType is set; every other field keeps tagMCUPara's own initial value unless a row
// overrides it.
tagMCUPara Para(int cpu) {
    tagMCUPara p;
    p.CPUType = cpu;
    return p;
}

// A simulator and a controller linked to it, debug display on, no byte dumps.
struct Bench {
    // sim is declared before t, so the simulator is built first and the controller is destroyed
    // first.
    Bench(const SimOptions& options, const tagMCUPara& para) : sim(options), t(para) {}

    bool Start() {
        if (!sim.Start())
            return false;
        // The address comes from the simulator only after it has started. The link then opens at
        // 19,200 with debug lines on and byte dumps off, so the memo holds stage messages only.
        t.cont.TCPIPPara = sim.Para();
        t.cont.RWSpeedCode = kSpeed19200;
        t.cont.DispDebugInfo = 1;
        t.cont.DispTxInfo = 0;
        t.cont.DispRecInfo = 0;
        return t.cont.OpenLink();
    }
    // The application hands the line to the boot program.
    void ProgramMode() {
        t.cont.SetProgMode();
        // Cleared afterwards, so the hand-over's own lines never reach a later comparison.
        t.memo.Clear();
    }
    // The set-up without the device server's speed change: the boot program is asked for
    // 19,200 bit/s, which the device server already runs at. For tests of the later stages.
    bool SetUpAt19200() {
        TFlashWrRXCont& c = t.cont;
        if (!c.SyncBitRate() || !c.SelectDevice(c.DeviceCode))
            return false;
        int len = 0;
        // RX231 has no clock mode exchange; for the other CPUs, byte 2 of the inquiry reply is
        // selected as the clock mode.
        if (c.CPUType != kCpuRX231 && !(c.InqClockMode(c.RespBuf, len) && c.SelectClockMode(c.RespBuf[2])))
            return false;
        const bool rx231 = c.CPUType == kCpuRX231;
        // Flushed so a stale byte cannot pass for the ACK awaited next.
        c.RxFlush();
        // 192 here stands beside the 1152 that Rx231UpTo sends for 115,200, so the rate goes in
        // hundreds of bit/s. The multipliers, 2 and 1 or 4 and 2, are the ones bootSetup expects
        // for RX231 and RX630.
        c.SendData(SelectBitRate(192, rx231 ? 0 : 1356, rx231 ? 2 : 4, rx231 ? 1 : 2));
        // The boot program must ACK within 1000 ms; a further ACK-for-ACK exchange then finishes
        // the set-up.
        if (!c.WaitRxByte(kAck, 1000))
            return false;
        return c.BootSimpleCmd(kAck, kAck);
    }
    // Requests with this first byte as the boot program received them.
    QList<QByteArray> Requests(quint8 code) {
        QList<QByteArray> out;
        for (const SimTranscript::Entry& e : sim.Transcript().Entries())
            if (e.kind == SimTranscript::Kind::ToDevice && !e.garbled && quint8(e.received.at(0)) == code)
                out.append(e.received);
        return out;
    }
    QStringList Lines() const { return t.memo.Lines(); }

    SimHarness sim;
    TestController t;
};

// The image as the test sees it: every page holds something.
QByteArray PatternImage() {
    QByteArray image(0x40000, 0);
    // Byte i holds (i*7+1) mod 251: i=0 gives 1 and i=36 gives 2 (253 mod 251), and the pattern
    // repeats every 251 bytes.
    for (int i = 0; i < image.size(); ++i) image[i] = char((i * 7 + 1) % 251);
    return image;
}

// Bytes as the boot program receives them at its own speed: how a cut-off update left it.
void Feed(SimRw& rw, const QByteArray& bytes) {
    // Each byte goes in at the boot program's current rate, so it is received intact, with no link
    // or device server in between.
    for (const char c : bytes) rw.OnByte(quint8(c), rw.UartBitRate());
}

QByteArray PageFrame(quint32 address) {
    // A full page of 0x5A at the given address, framed as a program request.
    const QByteArray page(kPageSize, char(0x5A));
    return Program256(address, reinterpret_cast<const quint8*>(page.constData()));
}

// The requests of an RX231 update up to each point where a cut may leave its boot program.
QByteArray Rx231UpTo(const char* point) {
    // The steps in the order an RX231 update sends them, each named after the state it leaves
    // behind.
    const QList<QPair<const char*, QByteArray>> steps = {
        {"matched", Hex("0055")},
        {"device", SelectDevice("8a02")},
        {"bit rate", SelectBitRate(1152, 0, 2, 1)},
        {"confirmed", Single(kAck)},
        {"transition", Single(kEnterProgErase)},
        {"erase selected", Single(kSelErase)},
        {"block erased", EraseBlockAt(0xFFFFB800)},
        {"erase ended", EraseBlockAt(kEndAddress)},
        {"programming selected", Single(kSelUserProg)},
        {"page written", PageFrame(0xFFFC0000)},
    };
    QByteArray bytes;
    // The named step is included: "device" gives the 0055 bytes plus the device selection, and a
    // name not in the list gives every step.
    for (const auto& step : steps) {
        bytes += step.second;
        if (qstrcmp(step.first, point) == 0)
            break;
    }
    return bytes;
}
}  // namespace

class TestBoot : public QObject {
    Q_OBJECT
  private slots:
    // Full set-up, device server speed change included (real UDP exchange, about 1.5 s a row).
    void bootSetup_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<int>("speed");
        QTest::addColumn<float>("freq");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("confirmed");
        // confirmed says whether the next command gets through; serverRate is the device server's
        // serial rate afterwards.
        QTest::addColumn<int>("serverRate");
        const QStringList rx231{QStringLiteral("SPEED :115200"), QStringLiteral("FREQ :13.56MHz"),
                                QStringLiteral("逓倍比１ :2"), QStringLiteral("逓倍比２ :1")};
        QTest::newRow("RX231 defaults")
            << 5 << 115200 << 13.56f << Hex("3F070480000002020131") << rx231 << true << 115200;
        // 115,250 yields the same frame as 115,200, and the device server also stays at 115,200.
        QTest::newRow("RX231 115250")
            << 5 << 115250 << 13.56f << Hex("3F070480000002020131") << rx231 << true << 115200;
        QTest::newRow("RX630 19.66") << 6 << 115200 << 19.66f << Hex("3F07048007AD0204027A")
                                     << QStringList{QStringLiteral("SPEED :115200"),
                                                    QStringLiteral("FREQ :19.66MHz"),
                                                    QStringLiteral("逓倍比１ :4"),
                                                    QStringLiteral("逓倍比２ :2")}
                                     << true << 115200;
        // The device server follows the MCU to 57,600 bit/s, one of its speeds.
        QTest::newRow("RX231 57600") << 5 << 57600 << 13.56f << Hex("3F070240000002020173")
                                     << QStringList{QStringLiteral("SPEED :57600"),
                                                    QStringLiteral("FREQ :13.56MHz"),
                                                    QStringLiteral("逓倍比１ :2"),
                                                    QStringLiteral("逓倍比２ :1")}
                                     << true << 57600;
        // A rate the device server has no speed for: it goes to 115,200 and the MCU is not heard.
        QTest::newRow("RX231 56000 (time-out)")
            << 5 << 56000 << 13.56f << Hex("3F070230000002020183")
            << QStringList{QStringLiteral("SPEED :56000"), QStringLiteral("FREQ :13.56MHz"),
                           QStringLiteral("逓倍比１ :2"), QStringLiteral("逓倍比２ :1")}
            << false << 115200;
    }
    void bootSetup() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        QFETCH(int, cpu);
        QFETCH(int, speed);
        QFETCH(float, freq);
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, lines);
        QFETCH(bool, confirmed);
        QFETCH(int, serverRate);
        tagMCUPara para = Para(cpu);
        para.Speed = speed;
        para.Freq = freq;
        Bench b(Options(cpu), para);
        QVERIFY2(b.Start(), qPrintable(b.sim.ErrorString()));
        b.ProgramMode();

        // The set-up reports success in every row, even where the MCU is not heard at the new
        // rate.
        QVERIFY(b.t.cont.BootSetup());
        QCOMPARE(b.Lines(), lines);
        // Exactly one device selection and one bit rate frame each; a repeated request would show
        // as a longer list.
        QCOMPARE(b.Requests(kSelectDevice), QList<QByteArray>{SelectDevice(b.t.cont.DeviceCode)});
        // RX231 (cpu 5) skips the clock mode inquiry and selection; RX630 sends one of each.
        QCOMPARE(b.Requests(kInqClockMode).size(), cpu == 5 ? 0 : 1);
        QCOMPARE(b.Requests(kSelectClockMode).size(), cpu == 5 ? 0 : 1);
        QCOMPARE(b.Requests(kSelectBitRate), QList<QByteArray>{frame});
        QCOMPARE(int(b.t.cont.MCUPara.Teibai1), cpu == 5 ? 2 : 4);
        QCOMPARE(int(b.t.cont.MCUPara.Teibai2), cpu == 5 ? 1 : 2);
        // The device server follows the MCU where it has a matching speed; for 56,000 it stays at
        // 115,200.
        QCOMPARE(b.sim.Server().SerialBitRate(), serverRate);
        QVERIFY(b.t.cont.IsLinkOpen());

        // Without the confirmation the set-up still succeeds; the next command then fails.
        b.t.memo.Clear();
        // Only the 56,000 row fails here, with its NG line; the others write nothing.
        QCOMPARE(bool(b.t.cont.IDCodeCheck(1)), confirmed);
        QCOMPARE(b.Lines(), confirmed ? QStringList() : QStringList{QStringLiteral("NG: ID コードチェック")});
    }

    void idCode_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QByteArray>("protectedBy");
        QTest::addColumn<int>("progMode");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<QByteArray>>("offered");
        QTest::addColumn<QStringList>("lines");
        // The line written for each refused code.
        const QString refused = QStringLiteral("エラーコード: 63");
        QTest::newRow("RX630 unprotected")
            << 6 << QByteArray() << 1 << true << QList<QByteArray>{} << QStringList{};
        QTest::newRow("RX231 unprotected")
            << 5 << QByteArray() << 1 << true << QList<QByteArray>{} << QStringList{};
        QTest::newRow("RX630 IDCode1")
            << 6 << kIdCode1 << 1 << true << QList<QByteArray>{kIdCode1} << QStringList{};
        // Codes are offered IDCode1 first, then IDCode2, stopping at the first one accepted, and
        // each refusal writes one line. The RX231 row without program mode offers IDCode2 first.
        QTest::newRow("RX630 IDCode2")
            << 6 << kIdCode2 << 1 << true << QList<QByteArray>{kIdCode1, kIdCode2} << QStringList{refused};
        QTest::newRow("RX231 IDCode2 first")
            << 5 << kIdCode2 << 0 << true << QList<QByteArray>{kIdCode2} << QStringList{};
        QTest::newRow("RX630 other code")
            << 6 << QByteArray("0123456789ABCDEF") << 1 << false << QList<QByteArray>{kIdCode1, kIdCode2}
            << QStringList{refused, refused, QStringLiteral("NG: ID コードチェック")};
    }
    void idCode() {
        QFETCH(int, cpu);
        QFETCH(QByteArray, protectedBy);
        QFETCH(int, progMode);
        QFETCH(bool, ok);
        QFETCH(QList<QByteArray>, offered);
        QFETCH(QStringList, lines);
        Bench b(Options(cpu, protectedBy), Para(cpu));
        QVERIFY2(b.Start(), qPrintable(b.sim.ErrorString()));
        b.ProgramMode();
        // The quick set-up, because the device server's speed change is not under test here.
        QVERIFY(b.SetUpAt19200());
        b.t.memo.Clear();

        QCOMPARE(bool(b.t.cont.IDCodeCheck(progMode)), ok);
        QList<QByteArray> sent;
        // The offered code is the kIdCodeSize bytes that follow the first two bytes of each
        // request.
        for (const QByteArray& r : b.Requests(kCheckIDCode)) sent.append(r.mid(2, kIdCodeSize));
        QCOMPARE(sent, offered);
        QCOMPARE(b.Lines(), lines);
        // The way on is open only after an accepted code.
        QCOMPARE(bool(b.t.cont.SelUserProg()), ok);
    }

    // The whole update, as the workflow drives it, for both erase schemes (about 3 s a row).
    void update_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QByteArray>("protectedBy");
        QTest::addColumn<int>("progMode");
        QTest::addColumn<QByteArray>("firstErase");
        QTest::addColumn<int>("eraseFrames");  // end frame included
        // RX231 erases by address and RX630 by block number. Without program mode, RX231 starts at
        // 0xFFFFF800 and sends 129 frames; with it, RX231 starts at 0xFFFFB800 and sends 121.
        QTest::newRow("RX231") << 5 << QByteArray() << 1 << EraseBlockAt(0xFFFFB800) << 121;
        QTest::newRow("RX231 protected") << 5 << kIdCode1 << 1 << EraseBlockAt(0xFFFFB800) << 121;
        QTest::newRow("RX630") << 6 << QByteArray() << 1 << EraseBlock(4) << 27;
        QTest::newRow("RX630 protected") << 6 << kIdCode2 << 1 << EraseBlock(4) << 27;
        QTest::newRow("RX231 without program mode")
            << 5 << QByteArray() << 0 << EraseBlockAt(0xFFFFF800) << 129;
    }
    void update() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        QFETCH(int, cpu);
        QFETCH(QByteArray, protectedBy);
        QFETCH(int, progMode);
        QFETCH(QByteArray, firstErase);
        QFETCH(int, eraseFrames);
        Bench b(Options(cpu, protectedBy), Para(cpu));
        // Old firmware first, so the test can show which part of flash the update leaves alone.
        FillOldFirmware(b.sim.Flash());
        const QByteArray old = b.sim.Flash().Data();
        const QByteArray image = EmbeddedFirmwareImage();
        TFlashWrRXCont& c = b.t.cont;
        c.LoadImageData(image);
        QVERIFY2(b.Start(), qPrintable(b.sim.ErrorString()));
        b.ProgramMode();

        QVERIFY(c.BootSetup());
        QVERIFY(c.IDCodeCheck(1));
        QVERIFY(c.EraseUserArea(progMode));
        // The callback records each page's address; one text per page is expected, and the gauge
        // must end at 100.
        QVERIFY(c.ProgramUserArea([&](const QString& a) { b.t.ui.SetAddressText(a); }, progMode));
        QCOMPARE(b.t.ui.gauges.last(), 100);
        QCOMPARE(int(b.t.ui.addressTexts.size()), c.PageCount(progMode));
        // The last page is FFFFBF00 in program mode and FFFFFF00 without it, so program mode
        // writes fewer pages.
        QCOMPARE(b.t.ui.addressTexts.last(),
                 progMode ? QStringLiteral("FFFFBF00") : QStringLiteral("FFFFFF00"));
        // Program mode is checked by the flash CRC, the other mode by the read-back verify.
        QVERIFY(progMode ? c.CheckFlashCrc() : c.VerifyUserArea({}, progMode));

        const QList<QByteArray> erases = b.Requests(cpu == 5 ? kEraseBlockAt : kEraseBlock);
        QCOMPARE(erases.size(), eraseFrames);
        QCOMPARE(erases.first(), firstErase);
        QCOMPARE(erases.last(), cpu == 5 ? EraseBlockAt(kEndAddress) : EraseBlock(kEraseEndBlock));

        const int programmed = c.PageCount(progMode) * kPageSize;
        const QByteArray& flash = b.sim.Flash().Data();
        QVERIFY(flash.left(programmed) == image.left(programmed));
        // Past the programmed pages, flash still holds the old firmware byte for byte.
        QVERIFY(flash.mid(programmed) == old.mid(programmed));  // what program mode keeps

        // The boot program hands back to the application; the unprotected rows then return the
        // link to its own speed and read the ROM version.
        c.BootRestart();
        QCOMPARE(b.sim.Rw().CurrentMode(), SimRw::Mode::Application);
        if (!protectedBy.isEmpty())
            return;  // the way back is the same with protection (a UDP exchange less)
        c.ChangeLinkSpeed(c.RWSpeedCode);
        QVERIFY(c.OpenLink());
        QVERIFY(c.ReadRomVersion(0));
        QCOMPARE(QByteArray(c.RomVersion), QByteArray("1.01.0000"));
    }

    // Every fault of the boot program fails the operation it aims at, with that operation's lines.
    // (A refused erase block is the scripted erase's own row.)
    void faults_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failing");  // setup, erase, program, crc, verify
        QTest::addColumn<QStringList>("lines");
        const QStringList writeFailed{QStringLiteral("Write 失敗"), QStringLiteral("NG: Prog")};
        // Every refusal or cut while programming ends with the same two lines; a refused page adds
        // its error code first.
        QTest::newRow("refuse page 3")
            << 5 << "refusePage=3"
            << "program" << QStringList{QStringLiteral("エラーコード: 53")} + writeFailed;
        QTest::newRow("drop link at page 3 (time-out)") << 5 << "dropLinkAtPage=3"
                                                        << "program" << writeFailed;
        QTest::newRow("silent after 43 (time-out)") << 5 << "silentAfterCommand=67"
                                                    << "program" << writeFailed;
        QTest::newRow("wrong CRC") << 5 << "wrongCrc=1"
                                   << "crc" << QStringList{QStringLiteral("CRC Data: 0x")};
        QTest::newRow("corrupt page 5, CRC") << 5 << "corruptPage=5"
                                             << "crc" << QStringList{QStringLiteral("CRC Data: 0x")};
        QTest::newRow("corrupt page 5, verify") << 5 << "corruptPage=5"
                                                << "verify" << QStringList{QStringLiteral("NG: Verify")};
        QTest::newRow("corrupt inquiries (RX630)") << 6 << "corruptInquiries=1"
                                                   << "setup" << QStringList{};
        QTest::newRow("answer delay 1100 (time-out)")
            << 5 << "delayMs=1100"
            << "setup" << QStringList{QStringLiteral("NG: ビットレート合わせ込み")};
    }
    void faults() {
        QFETCH(int, cpu);
        QFETCH(QString, fault);
        QFETCH(QString, failing);
        QFETCH(QStringList, lines);
        SimOptions o = Options(cpu);
        // A fault reads name=value, where the name picks the simulator option.
        const QString name = fault.section('=', 0, 0);
        const int value = fault.section('=', 1).toInt();
        SimBootOptions& f = o.boot;
        const QHash<QString, int*> numbers{
            {"refuseBlock", &f.refuseBlock},       {"refusePage", &f.refusePage},
            {"dropLinkAtPage", &f.dropLinkAtPage}, {"silentAfterCommand", &f.silentAfterCommand},
            {"corruptPage", &f.corruptPage},       {"delayMs", &f.delayMs}};
        // A numeric fault sets only its own field; a name that is not in the table sets none.
        if (numbers.contains(name))
            *numbers[name] = value;
        // The two flag faults take no value; the name alone turns them on.
        f.wrongCrc = name == "wrongCrc";
        f.corruptInquiries = name == "corruptInquiries";
        Bench b(o, Para(cpu));
        FillOldFirmware(b.sim.Flash());
        TFlashWrRXCont& c = b.t.cont;
        // The pattern image, so a corrupted page differs from what was sent.
        c.LoadImageData(PatternImage());
        QVERIFY2(b.Start(), qPrintable(b.sim.ErrorString()));
        b.ProgramMode();
        // Verify runs only without program mode and the CRC check only with it, so the failing
        // stage decides the mode.
        const int progMode = failing == "verify" ? 0 : 1;

        // Every stage before the failing one succeeds; the failing one writes `lines` and fails.
        const QStringList stages{"setup", "erase", "program", progMode ? "crc" : "verify"};
        for (const QString& stage : stages) {
            b.t.memo.Clear();
            int ok = 0;
            if (stage == "setup")
                ok = failing == "setup" ? c.BootSetup() : b.SetUpAt19200() && c.IDCodeCheck(1);
            else if (stage == "erase")
                ok = c.EraseUserArea(progMode);
            else if (stage == "program")
                ok = c.ProgramUserArea({}, progMode);
            else if (stage == "crc")
                ok = c.CheckFlashCrc();
            else
                ok = c.VerifyUserArea({}, progMode);
            if (stage != failing) {
                QVERIFY2(ok, qPrintable(stage));
                continue;
            }
            QVERIFY(!ok);
            // The CRC line carries a device value; the others are compared whole.
            const QStringList got = b.Lines();
            if (failing == "crc") {
                QCOMPARE(got.size(), 1);
                QVERIFY(got[0].startsWith(lines[0]));
            } else {
                QCOMPARE(got, lines);
            }
            // No stage after the failing one runs.
            return;
        }
        // Reached only when no stage matched the failing one.
        QFAIL("the failing stage was not reached");
    }

    // A failed update, a power cycle, and a new run of the tool that recovers the R/W.
    // A boot program left wherever a cut-off update can leave it is found by its status and taken
    // on from there: the set-up goes on, or the open sequence is ended and the erase comes next
    // (no transition, no ID code). About 3 to 6 s a row: speed changes and, for a half-sent
    // frame, the inquiries that time out before it is completed.
    void attach_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QByteArray>("idCode");
        QTest::addColumn<QByteArray>("fed");
        QTest::addColumn<int>("result");
        // AttachBootProgram returns kAttachSetUp when the set-up must go on, kAttachProgErase when
        // the erase comes next, and 0 in the row where nothing was fed.
        const int setUp = TFlashWrRXCont::kAttachSetUp, progErase = TFlashWrRXCont::kAttachProgErase;
        QTest::newRow("11 matched") << 5 << QByteArray() << Rx231UpTo("matched") << setUp;
        QTest::newRow("12 RX630 device selected")
            << 6 << QByteArray() << Hex("0055") + SelectDevice("7505") << setUp;
        QTest::newRow("13 device selected") << 5 << QByteArray() << Rx231UpTo("device") << setUp;
        QTest::newRow("13 half a device selection")
            << 5 << QByteArray() << Rx231UpTo("matched") + SelectDevice("8a02").left(3) << setUp;
        QTest::newRow("1F before the confirmation") << 5 << QByteArray() << Rx231UpTo("bit rate") << setUp;
        QTest::newRow("1F confirmed") << 5 << QByteArray() << Rx231UpTo("confirmed") << setUp;
        // Protected, the same bytes that lead unprotected to the erase still leave the set-up to
        // finish, ID code included.
        QTest::newRow("1F ID code asked") << 5 << kIdCode1 << Rx231UpTo("transition") << setUp;
        QTest::newRow("3F") << 5 << QByteArray() << Rx231UpTo("transition") << progErase;
        QTest::newRow("5F erasing") << 5 << QByteArray() << Rx231UpTo("block erased") << progErase;
        QTest::newRow("5F half an erase frame")
            << 5 << QByteArray() << Rx231UpTo("block erased") + EraseBlockAt(0xFFFFB000).left(4) << progErase;
        QTest::newRow("3F erase ended") << 5 << QByteArray() << Rx231UpTo("erase ended") << progErase;
        QTest::newRow("4F writing") << 5 << QByteArray() << Rx231UpTo("page written") << progErase;
        QTest::newRow("4F half a page")
            << 5 << QByteArray() << Rx231UpTo("page written") + PageFrame(0xFFFC0100).left(105) << progErase;
        QTest::newRow("4F five bytes of the end frame")
            << 5 << QByteArray() << Rx231UpTo("page written") + Program256(kEndAddress, nullptr).left(5)
            << progErase;
        QTest::newRow("matching: nothing to attach") << 5 << QByteArray() << QByteArray() << 0;
    }
    void attach() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        QFETCH(int, cpu);
        QFETCH(QByteArray, idCode);
        QFETCH(QByteArray, fed);
        QFETCH(int, result);
        Bench b(Options(cpu, idCode), Para(cpu));
        // The R/W is put in its boot program before the link exists, as a power cycle after a
        // cut-off update would leave it.
        b.sim.Rw().EnterBoot();
        Feed(b.sim.Rw(), fed);
        QVERIFY2(b.Start(), qPrintable(b.sim.ErrorString()));
        TFlashWrRXCont& c = b.t.cont;

        QCOMPARE(int(c.AttachBootProgram()), result);
        if (result == 0)
            return;
        // Only the set-up case still needs the ID code; the program/erase case goes straight to
        // the erase.
        if (result == TFlashWrRXCont::kAttachSetUp)
            QVERIFY(c.IDCodeCheck(1));
        // Standing in its program/erase command wait: the update goes on with the erase.
        QVERIFY(c.EraseUserArea(1));
        int len = 0;
        // After the erase, byte 2 of the status reply must be the program/erase wait and byte 3
        // must be zero.
        QVERIFY(c.InqBootStatus(c.RespBuf, len));
        QCOMPARE(int(c.RespBuf[2]), int(kStatusProgEraseWait));
        QCOMPARE(int(c.RespBuf[3]), 0);
    }

    void recoveryAfterPowerCycle() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        // The directory keeps the flash file between the two runs and is removed at the end of the
        // slot.
        QTemporaryDir dir;
        const QString flashFile = dir.filePath("flash.bin");
        const QByteArray image = PatternImage();
        {
            SimOptions o = Options(5);
            // Page 100 is refused, so the first run fails part-way through programming.
            o.boot.refusePage = 100;
            o.server.flashOut = flashFile;
            Bench b(o, Para(5));
            b.t.cont.LoadImageData(image);
            QVERIFY2(b.Start(), qPrintable(b.sim.ErrorString()));
            b.ProgramMode();
            QVERIFY(b.SetUpAt19200() && b.t.cont.IDCodeCheck(1) && b.t.cont.EraseUserArea(1));
            QVERIFY(!b.t.cont.ProgramUserArea({}, 1));
            // The flash is saved as the failed run left it. Leaving the block destroys the first
            // bench, which serves as the power cycle.
            QVERIFY(b.sim.System().SaveFlash());
        }
        SimOptions o = Options(5);
        // The second run starts from the saved flash.
        o.server.flashIn = flashFile;
        Bench b(o, Para(5));
        b.t.cont.LoadImageData(image);
        QVERIFY2(b.Start(), qPrintable(b.sim.ErrorString()));
        // The R/W comes up in its boot program: the tool starts at the set-up.
        QCOMPARE(b.sim.Rw().CurrentMode(), SimRw::Mode::Boot);
        TFlashWrRXCont& c = b.t.cont;
        QVERIFY(c.BootSetup());
        QVERIFY(c.IDCodeCheck(1));
        QVERIFY(c.EraseUserArea(1));
        QVERIFY(c.ProgramUserArea({}, 1));
        QVERIFY(c.CheckFlashCrc());
        c.BootRestart();
        QCOMPARE(b.sim.Rw().CurrentMode(), SimRw::Mode::Application);
        // The simulator must report the whole program as written.
        QVERIFY(b.sim.Flash().ProgramComplete());
    }
};

// No GUI is needed: the slots run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestBoot)
#include "tst_boot.moc"
