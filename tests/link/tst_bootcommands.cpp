// Boot-mode commands, erase, program and verify over a real TCP link, against a peer on 127.0.0.2
// that gives the answers a test needs (including ones the simulator never gives).

#include <QElapsedTimer>
#include <QTest>

#include "ScriptedPeer.h"
#include "TestUi.h"
#include "controller/TFlashWrRXCont.h"
#include "proto/BootFrame.h"

namespace {
using namespace BootFrame;

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// A controller linked to a scripted peer, logging with debug display on and without byte dumps.
struct Rig {
    // Members are built in declaration order: peer first, then memo and ui, then cont, so memo and
    // ui exist before the controller takes their addresses. They are destroyed in reverse, so cont
    // goes before the objects it points to. Reordering the fields below would break both.
    Rig(int cpuType, ScriptedPeer::Responder respond, int romSize = 11)
        : peer(std::move(respond)), cont(nullptr, &memo, Para(cpuType, romSize), &ui) {
        // The controller's link settings must point at the peer's address and reported port before
        // any test calls OpenLink.
        cont.TCPIPPara.IPAddr = QStringLiteral("127.0.0.2");
        cont.TCPIPPara.CPortNum = peer.Port();
        // Debug display lets error-code and parameter lines reach memo. With the Tx and Rec dumps
        // off, memo holds only those lines and the OK/NG results, so tests can compare whole line
        // lists.
        cont.DispDebugInfo = 1;
        cont.DispTxInfo = 0;
        cont.DispRecInfo = 0;
    }
    // Only CPUType and RomSize are set; every other tagMCUPara field keeps its default, and some
    // tests overwrite fields later through cont.MCUPara.
    static tagMCUPara Para(int cpuType, int romSize) {
        tagMCUPara p;
        p.CPUType = cpuType;
        p.RomSize = romSize;
        return p;
    }
    // Requests with the given first byte.
    QList<QByteArray> RequestsOf(quint8 code) const {
        // Keeps the peer's arrival order; a code that was never sent gives an empty list.
        QList<QByteArray> out;
        for (const QByteArray& r : peer.requests)
            if (quint8(r.at(0)) == code)
                out.append(r);
        return out;
    }
    ScriptedPeer peer;
    StringListMemo memo;
    TestUi ui;
    TFlashWrRXCont cont;
};

// Answers by the request's first byte; anything else is acknowledged with 0x06.
using Answers = QHash<int, QByteArray>;
// The map is captured by value, so the responder still works after the caller's temporary Answers
// is gone. An empty map makes the peer answer 06 to everything.
ScriptedPeer::Responder ByCode(const Answers& answers) {
    return [answers](const QByteArray& r) { return answers.value(quint8(r.at(0)), Hex("06")); };
}

QByteArray Page(int seed) {
    // Each byte is seed + 3*i truncated to char, e.g. seed 7 gives 07 0A 0D … Pages with seeds 7
    // and 8 differ at every position.
    QByteArray page(kPageSize, 0);
    for (int i = 0; i < page.size(); ++i) page[i] = char(seed + i * 3);
    return page;
}

// A count of zero or less gives an empty list.
QStringList Repeat(const QString& line, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out.append(line);
    return out;
}
}  // namespace

class TestBootCommands : public QObject {
    Q_OBJECT
  private slots:
    // The answers that count as success depend on the device type.
    void typeTables_data() {
        // Rows run SelectDevice ("10"), EnterProgErase ("40") or CheckIDCode ("60") on one device
        // type; 5, 6 and 7 are the types named RX231, RX630 and RX63T in the row names.
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        // The value -1 marks rows that do not call EnterProgErase.
        QTest::addColumn<int>("status");  // EnterProgErase's answer byte
        QTest::addColumn<QStringList>("log");
        const QStringList none;
        const QStringList err00{QStringLiteral("エラーコード: 00")};
        // A byte that is success for one type can be failure for another: 46 passes SelectDevice
        // on RX231, while 06 passes on RX630. In a two-byte failure answer, the second byte is
        // what gets logged, e.g. 06 00 gives "エラーコード: 00".
        QTest::newRow("RX231 10 -> 46") << 5 << "10" << Hex("46") << true << -1 << none;
        QTest::newRow("RX231 10 -> 06 00") << 5 << "10" << Hex("0600") << false << -1 << err00;
        QTest::newRow("RX630 10 -> 06") << 6 << "10" << Hex("06") << true << -1 << none;
        QTest::newRow("RX63T 10 -> 46 00") << 7 << "10" << Hex("4600") << false << -1 << err00;
        // For 40, RX231 accepts 06 and 16, and RX630 accepts 26 and 16. The answer byte is stored
        // in every row, even when it counts as failure.
        QTest::newRow("RX231 40 -> 06") << 5 << "40" << Hex("06") << true << 0x06 << none;
        QTest::newRow("RX231 40 -> 16") << 5 << "40" << Hex("16") << true << 0x16 << none;
        QTest::newRow("RX231 40 -> 26") << 5 << "40" << Hex("26") << false << 0x26 << none;
        QTest::newRow("RX630 40 -> 26") << 6 << "40" << Hex("26") << true << 0x26 << none;
        QTest::newRow("RX630 40 -> 16") << 6 << "40" << Hex("16") << true << 0x16 << none;
        QTest::newRow("RX630 40 -> 06") << 6 << "40" << Hex("06") << false << 0x06 << none;
        QTest::newRow("RX231 60 -> 06") << 5 << "60" << Hex("06") << true << -1 << none;
        QTest::newRow("RX231 60 -> 26 00") << 5 << "60" << Hex("2600") << false << -1 << err00;
        QTest::newRow("RX630 60 -> 26") << 6 << "60" << Hex("26") << true << -1 << none;
        QTest::newRow("RX630 60 -> E0 63")
            << 6 << "60" << Hex("E063") << false << -1 << QStringList{QStringLiteral("エラーコード: 63")};
    }
    void typeTables() {
        QFETCH(int, cpu);
        QFETCH(QString, op);
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QStringList, log);
        // InOrder gives the single scripted answer to the one request the step sends.
        Rig rig(cpu, ScriptedPeer::InOrder({answer}));
        QVERIFY(rig.cont.OpenLink());
        QByteArray request;
        int result = 0;
        if (op == "10") {
            // The controller selects its own DeviceCode, and the expected request is rebuilt with
            // BootFrame's SelectDevice from a per-type string.
            result = rig.cont.SelectDevice(rig.cont.DeviceCode);
            request = SelectDevice(cpu == 5 ? "8a02" : cpu == 6 ? "7505" : "7n05");
        } else if (op == "40") {
            // Presetting 0xAA proves EnterProgErase wrote the answer byte; a failing row still
            // expects the received byte, not the preset.
            quint8 got = 0xAA;
            result = rig.cont.EnterProgErase(got);
            QCOMPARE(int(got), status);
            request = Hex("40");
        } else {
            result = rig.cont.CheckIDCode(TFlashWrRXCont::IDCode1);
            // The expected frame is 60 10, the 16 ID bytes, then the byte from Sum over everything
            // before it.
            request = Hex("6010") + QByteArray(reinterpret_cast<const char*>(TFlashWrRXCont::IDCode1), 16);
            request += char(Sum(request));
        }
        QCOMPARE(bool(result), ok);
        // Comparing spaced hex gives readable output when the bytes differ.
        QCOMPARE(rig.peer.Received().toHex(' '), request.toHex(' '));
        QCOMPARE(rig.memo.Lines(), log);
    }

    // A refused bit rate leaves the link as it was; the lines show what was asked for.
    void bitRateRefused_data() {
        // Each row's frame is the exact 0x3F request expected, and log holds the lines written
        // between the 24 error code and the NG line.
        QTest::addColumn<int>("cpu");
        QTest::addColumn<float>("freq");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("RX231 115250")
            << 5 << 13.56f << Hex("3F070480000002020131")
            << QStringList{QStringLiteral("SPEED :115200"), QStringLiteral("FREQ :13.56MHz"),
                           QStringLiteral("逓倍比１ :2"), QStringLiteral("逓倍比２ :1")};
        QTest::newRow("RX630 19.66") << 6 << 19.66f << Hex("3F07048007AD0204027A")
                                     << QStringList{
                                            QStringLiteral("SPEED :115200"), QStringLiteral("FREQ :19.66MHz"),
                                            QStringLiteral("逓倍比１ :4"), QStringLiteral("逓倍比２ :2")};
    }
    void bitRateRefused() {
        QFETCH(int, cpu);
        QFETCH(float, freq);
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, log);
        // Every step before the bit-rate change is accepted, and 0x3F gets BF 24, a refusal whose
        // second byte is logged as error 24. Codes not listed get 06.
        Rig rig(cpu, ByCode({{0x00, Hex("00")},
                             {0x55, Hex("E6")},
                             {0x10, cpu == 5 ? Hex("46") : Hex("06")},
                             {0x21, Hex("310100CE")},
                             {0x3F, Hex("BF24")}}));
        // Speed and Freq must be set before BootSetup reads them. With 115250 requested, the SPEED
        // line in both rows shows 115200.
        rig.cont.MCUPara.Speed = 115250;
        rig.cont.MCUPara.Freq = freq;
        QVERIFY(rig.cont.OpenLink());
        QVERIFY(!rig.cont.BootSetup());
        // Exactly one 3F frame goes out, so a refusal is not retried.
        QCOMPARE(rig.RequestsOf(0x3F), QList<QByteArray>{frame});
        // Only the non-RX231 type sends the 21 inquiry and then the 11 frame 110100EE before the
        // bit-rate request.
        QCOMPARE(rig.RequestsOf(0x21).size(), cpu == 5 ? 0 : 1);
        QCOMPARE(rig.RequestsOf(0x11), cpu == 5 ? QList<QByteArray>{} : QList<QByteArray>{Hex("110100EE")});
        // The error code from the refusal comes first, then the parameter lines, then the NG line.
        QCOMPARE(rig.memo.Lines(), QStringList{QStringLiteral("エラーコード: 24")} + log +
                                       QStringList{QStringLiteral("NG: 新ビットレート選択")});
        // A refusal must not close the link.
        QVERIFY(rig.cont.IsLinkOpen());
    }

    // Only "NG: 新ビットレート選択" is forced.
    void forcedLines() {
        Rig rig(5, ByCode({{0x00, Hex("00")}, {0x55, Hex("E6")}, {0x10, Hex("46")}, {0x3F, Hex("BF24")}}));
        // With debug display off, error codes and parameter lines are suppressed, but the NG line
        // is still written.
        rig.cont.DispDebugInfo = 0;
        QVERIFY(rig.cont.OpenLink());
        QVERIFY(!rig.cont.BootSetup());
        QCOMPARE(rig.memo.Lines(), QStringList{QStringLiteral("NG: 新ビットレート選択")});
        // The two multipliers are still computed and stored in MCUPara when nothing is displayed;
        // they match the RX231 row above.
        QCOMPARE(rig.cont.MCUPara.Teibai1, quint8(2));
        QCOMPARE(rig.cont.MCUPara.Teibai2, quint8(1));
    }

    void inquiryOfSizeC8() {
        // The answer carries 0xC8 = 200 data bytes of 0x80.
        const QByteArray answer = Inquiry(0x35, QByteArray(0xC8, char(0x80)));
        Rig rig(5, ScriptedPeer::InOrder({answer}));
        QVERIFY(rig.cont.OpenLink());
        quint8 buf[258] = {};
        int len = 0;
        QVERIFY(rig.cont.InqUserArea(buf, len));
        // A length of 203 is the full answer (200 data bytes plus 3 more), and the buffer holds it
        // byte for byte, framing included.
        QCOMPARE(len, 203);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buf), len), answer);
        QCOMPARE(rig.peer.Received(), Hex("25"));
    }

    // A wrong response code is seen as soon as two bytes are in, long before the time-out.
    void wrongResponseCodeFailsAtOnce() {
        // The first answer byte is not the response code InqUserArea expects, so it must fail as
        // soon as two bytes have arrived.
        Rig rig(5, ScriptedPeer::InOrder({Hex("3601")}));
        QVERIFY(rig.cont.OpenLink());
        quint8 buf[258] = {};
        int len = 0;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!rig.cont.InqUserArea(buf, len));
        // The 900 ms bound separates failing on the bytes received from failing by time-out.
        QVERIFY(timer.elapsed() < 900);
        // A wrong response code writes no error line.
        QVERIFY(rig.memo.Lines().isEmpty());
    }

    void lockBitStatus_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("log");
        // Answers 00 and 40 are success and stored as the status. F1 2A fails, stores the second
        // byte and logs it.
        QTest::newRow("00") << Hex("00") << true << 0x00 << QStringList();
        QTest::newRow("40") << Hex("40") << true << 0x40 << QStringList();
        QTest::newRow("F1 2A") << Hex("F12A") << false << 0x2A
                               << QStringList{QStringLiteral("エラーコード: 2A")};
    }
    void lockBitStatus() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QStringList, log);
        Rig rig(5, ScriptedPeer::InOrder({answer}));
        QVERIFY(rig.cont.OpenLink());
        quint8 got = 0xAA;
        QCOMPARE(bool(rig.cont.ReadLockBit(0xFFFEFFFF, got)), ok);
        QCOMPARE(int(got), status);
        // The exact lock-bit read frame expected for address 0xFFFEFFFF, the same in every row.
        QCOMPARE(rig.peer.Received(), Hex("710401FEFFFF8E"));
        QCOMPARE(rig.memo.Lines(), log);
    }

    void restartWithoutEcho_realTimeout() {
        // An empty responder scripts no answer. BootRestart must still send the single byte 9D,
        // wait out its real time-out and write nothing.
        Rig rig(5, {});
        QVERIFY(rig.cont.OpenLink());
        rig.cont.BootRestart();
        QCOMPARE(rig.peer.Received(), Hex("9D"));
        QVERIFY(rig.memo.Lines().isEmpty());
    }

    void eraseSequence_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<int>("progMode");
        // Frames run from first down to last. For RX231 the counts agree with 0x800 steps:
        // (0xFFFFF800 − 0xFFFC0000) / 0x800 + 1 = 128, and from 0xFFFFB800 the same gives 120.
        QTest::addColumn<int>("frames");  // erase frames before the end frame
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("RX231 program mode") << 5 << 1 << 120 << EraseBlockAt(0xFFFFB800)
                                            << EraseBlockAt(0xFFFC0000) << EraseBlockAt(0xFFFFFFFF);
        QTest::newRow("RX231") << 5 << 0 << 128 << EraseBlockAt(0xFFFFF800) << EraseBlockAt(0xFFFC0000)
                               << EraseBlockAt(0xFFFFFFFF);
        // The other types erase by block number, 4..29 in program mode (26 frames) and 0..29
        // otherwise (30 frames), and end with 58 01 FF A8 instead of an address.
        QTest::newRow("RX630 program mode")
            << 6 << 1 << 26 << EraseBlock(4) << EraseBlock(29) << Hex("5801FFA8");
        QTest::newRow("RX63T") << 7 << 0 << 30 << EraseBlock(0) << EraseBlock(29) << Hex("5801FFA8");
    }
    void eraseSequence() {
        QFETCH(int, cpu);
        QFETCH(int, progMode);
        QFETCH(int, frames);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, last);
        QFETCH(QByteArray, end);
        // The 4D answer CD 52 reports the area as not blank, so erasing goes ahead; every other
        // request is accepted with 06.
        Rig rig(cpu, ByCode({{0x4D, Hex("CD52")}}));
        QVERIFY(rig.cont.OpenLink());
        QVERIFY(rig.cont.EraseUserArea(progMode));
        const QList<QByteArray>& req = rig.peer.requests;
        // The requests are the blank check 4D, the selection 48, the erase frames, then one end
        // frame.
        QCOMPARE(req.size(), 2 + frames + 1);
        QCOMPARE(req[0], Hex("4D"));
        QCOMPARE(req[1], Hex("48"));
        QCOMPARE(req[2], first);
        QCOMPARE(req[req.size() - 2], last);
        QCOMPARE(req.last(), end);
        QCOMPARE(rig.ui.gauges.last(), 100);
        QStringList log{QStringLiteral("エラーコード: 52"), QStringLiteral("User ROM : NO BLANK")};
        // Only the block-numbered types log one success line per block, from 30 − frames up to 29,
        // e.g. 26 frames give 4..29.
        if (cpu != 5)
            for (int n = 30 - frames; n < 30; ++n)
                log.append(QString::number(n) + QStringLiteral("Erase 成功"));
        log.append(QStringLiteral("OK: 消去"));
        QCOMPARE(rig.memo.Lines(), log);
    }

    void eraseFailures_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QByteArray>("refused");  // the erase frame that is refused
        QTest::addColumn<QStringList>("log");
        // Starting at 0xFFFFB800, the refused 0xFFFFA800 is the third frame, index 2, which the
        // failure line shows.
        QTest::newRow("RX231 third block")
            << 5 << EraseBlockAt(0xFFFFA800)
            << QStringList{QStringLiteral("エラーコード: 52"), QStringLiteral("User ROM : NO BLANK"),
                           QStringLiteral("エラーコード: 51"), QStringLiteral("2Erase 失敗 : 0x00000002"),
                           QStringLiteral("NG: 消去")};
        // Blocks 4 and 5 succeed before block 6 is refused, and nothing is logged past the
        // refusal.
        QTest::newRow("RX630 block 6")
            << 6 << EraseBlock(6)
            << QStringList{QStringLiteral("エラーコード: 52"), QStringLiteral("User ROM : NO BLANK"),
                           QStringLiteral("4Erase 成功"),      QStringLiteral("5Erase 成功"),
                           QStringLiteral("エラーコード: 51"), QStringLiteral("6Erase 失敗"),
                           QStringLiteral("NG: 消去")};
    }
    void eraseFailures() {
        QFETCH(int, cpu);
        QFETCH(QByteArray, refused);
        QFETCH(QStringList, log);
        Rig rig(cpu, [refused](const QByteArray& r) {
            if (r == Hex("4D"))
                return Hex("CD52");  // not blank
            // Only the chosen frame gets the refusal D8 51, logged as error 51.
            return r == refused ? Hex("D851") : Hex("06");
        });
        QVERIFY(rig.cont.OpenLink());
        QVERIFY(!rig.cont.EraseUserArea(1));
        // The end frame still goes out after the failure.
        QCOMPARE(rig.peer.requests.last(), cpu == 5 ? EraseBlockAt(0xFFFFFFFF) : EraseBlock(0xFF));
        // The refused frame is second to last, so no further erase frames follow it.
        QCOMPARE(rig.peer.requests[rig.peer.requests.size() - 2], refused);
        QCOMPARE(rig.memo.Lines(), log);
    }

    // A step that ends early: what was sent up to there and the lines it wrote.
    void stepEndsEarly_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QString>("step");  // setup, erase, program
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<bool>("ok");
        // Consecutive requests with the same first byte are folded into one, so only the order of
        // distinct steps is checked.
        QTest::addColumn<QByteArray>("sent");  // the requests' first bytes, a repeated one once
        QTest::addColumn<QStringList>("log");
        // The default 06 answer to 4D means blank, so the erase succeeds without sending anything
        // more.
        QTest::newRow("erase, already blank: nothing erased")
            << 5 << "erase" << Answers{} << true << Hex("4D")
            << QStringList{QStringLiteral("User ROM : BLANK")};
        QTest::newRow("erase selection refused")
            << 6 << "erase" << Answers{{0x4D, Hex("CD52")}, {0x48, Hex("C854")}} << false << Hex("4D48")
            << QStringList{QStringLiteral("エラーコード: 52"), QStringLiteral("User ROM : NO BLANK"),
                           QStringLiteral("エラーコード: 54"), QStringLiteral("NG: 消去選択")};
        QTest::newRow("user area selection refused")
            << 5 << "program" << Answers{{0x43, Hex("C354")}} << false << Hex("43")
            << QStringList{QStringLiteral("エラーコード: 54"), QStringLiteral("NG: ユーザ領域書き込み選択")};
        // The clock-mode frame 11 gets 91 22; setup stops there and only the error code and NG
        // line are written.
        QTest::newRow("clock mode refused (RX630)")
            << 6 << "setup"
            << Answers{{0x00, Hex("00")}, {0x55, Hex("E6")}, {0x21, Hex("310100CE")}, {0x11, Hex("9122")}}
            << false << Hex("0055102111")
            << QStringList{QStringLiteral("エラーコード: 22"), QStringLiteral("NG: クロックモード選択")};
    }
    void stepEndsEarly() {
        QFETCH(int, cpu);
        QFETCH(QString, step);
        QFETCH(Answers, answers);
        QFETCH(bool, ok);
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, log);
        Rig rig(cpu, ByCode(answers));
        // One non-zero byte gives the program step a page to write; in the refusal row, though,
        // the selection fails before any page goes out.
        rig.cont.ImageBuffer[0x100] = 0x12;
        QVERIFY(rig.cont.OpenLink());
        int result = 0;
        if (step == "setup")
            result = rig.cont.BootSetup();
        else if (step == "erase")
            result = rig.cont.EraseUserArea(1);
        else
            result = rig.cont.ProgramUserArea({}, 1);
        QCOMPARE(bool(result), ok);
        QByteArray firstBytes;
        // For example, requests starting 00, 00, 55 give 00 55.
        for (const QByteArray& r : rig.peer.requests)
            if (firstBytes.isEmpty() || firstBytes.back() != r.at(0))
                firstBytes += r.at(0);
        QCOMPARE(firstBytes.toHex(' '), sent.toHex(' '));
        QCOMPARE(rig.memo.Lines(), log);
    }

    void programPages_data() {
        QTest::addColumn<int>("progMode");
        QTest::addColumn<bool>("blank");
        QTest::addColumn<int>("pages");
        QTest::addColumn<quint32>("lastAddress");
        // At 0x100-byte pages from 0xFFFC0000, (0xFFFFFF00 − 0xFFFC0000) / 0x100 + 1 = 1024 pages,
        // and ending at 0xFFFFBF00 gives 960. A blank image sends no page frames, so its
        // lastAddress is unused.
        QTest::newRow("program mode") << 1 << false << 960 << 0xFFFFBF00u;
        QTest::newRow("all") << 0 << false << 1024 << 0xFFFFFF00u;
        QTest::newRow("all 0xFF") << 1 << true << 0 << 0u;
    }
    void programPages() {
        QFETCH(int, progMode);
        QFETCH(bool, blank);
        QFETCH(int, pages);
        QFETCH(quint32, lastAddress);
        Rig rig(5, ByCode({}));
        // i % 251 never reaches 0xFF, so no page is blank and every page in range is sent.
        if (!blank)
            for (int i = 0; i < rig.cont.ImageBuffer.size(); ++i) rig.cont.ImageBuffer[i] = char(i % 251);
        QString shown;
        QVERIFY(rig.cont.OpenLink());
        // The callback receives the last address as text. Even with an all-0xFF image it ends on
        // FFFFBF00, so it runs for pages that were never sent.
        QVERIFY(rig.cont.ProgramUserArea([&](const QString& a) { shown = a; }, progMode));
        const QList<QByteArray>& req = rig.peer.requests;
        // The requests are the selection 43, one 50 frame per page, then the end frame 50 FFFFFFFF
        // B4.
        QCOMPARE(req.size(), 1 + pages + 1);
        QCOMPARE(req.first(), Hex("43"));
        QCOMPARE(req.last(), Hex("50FFFFFFFFB4"));
        if (pages) {
            QCOMPARE(req[1].left(5), Hex("50FFFC0000"));
            // Each page frame is 50 followed by the page address as four big-endian bytes.
            QCOMPARE(req[pages].left(5), Hex("50") + Be32(lastAddress));
        }
        QCOMPARE(shown, progMode ? QStringLiteral("FFFFBF00") : QStringLiteral("FFFFFF00"));
        QCOMPARE(rig.ui.gauges.last(), 100);
        QCOMPARE(rig.memo.Lines().last(), QStringLiteral("OK: Prog"));
    }

    void programRefused() {
        // Selection 43 gets the default 06, and the first 50 page frame is refused with D0 53,
        // logged as error 53.
        Rig rig(5, ByCode({{0x50, Hex("D053")}}));
        rig.cont.ImageBuffer[0x100] = 0x12;
        QVERIFY(rig.cont.OpenLink());
        QVERIFY(!rig.cont.ProgramUserArea({}, 1));
        // No end frame after a failure.
        QCOMPARE(rig.peer.requests.size(), 2);
        QCOMPARE(rig.memo.Lines(), (QStringList{QStringLiteral("エラーコード: 53"),
                                                QStringLiteral("Write 失敗"), QStringLiteral("NG: Prog")}));
    }

    // One non-blank page at 0xFFFF8100, read back with the answers of the row in turn.
    void verifyRetries_data() {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("log");
        // Long wraps the page as a 0x52 read answer; a Page(8) answer is well formed but differs
        // from the image at every byte.
        const QByteArray right = Long(0x52, Page(7));
        const QByteArray wrong = Long(0x52, Page(8));
        // A refusal (D2 2A) is shorter than the long answer's header and would end by time-out only.
        const QByteArray garbled = right.chopped(1) + char(right.back() + 1);
        // A page is read at most three times. Wrong data is retried silently, while each bad sum
        // logs "Read 失敗".
        QTest::newRow("wrong, wrong, right")
            << QList<QByteArray>{wrong, wrong, right} << true << QStringList{QStringLiteral("OK: Verify")};
        QTest::newRow("wrong x3") << QList<QByteArray>{wrong, wrong, wrong} << false
                                  << QStringList{QStringLiteral("NG: Verify")};
        QTest::newRow("bad sum, right")
            << QList<QByteArray>{garbled, right} << true
            << QStringList{QStringLiteral("Read 失敗"), QStringLiteral("OK: Verify")};
        QTest::newRow("bad sum x3") << QList<QByteArray>{garbled, garbled, garbled} << false
                                    << Repeat(QStringLiteral("Read 失敗"), 3) +
                                           QStringList{QStringLiteral("NG: Verify")};
    }
    void verifyRetries() {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(bool, ok);
        QFETCH(QStringList, log);
        // Only the page at offset 0x100, address 0xFFFF8100, differs from blank, so it is the only
        // one read back.
        Rig rig(5, ScriptedPeer::InOrder(answers), 5);  // 32 KiB from 0xFFFF8000
        rig.cont.ImageBuffer.replace(0x100, kPageSize, Page(7));
        QVERIFY(rig.cont.OpenLink());
        QCOMPARE(bool(rig.cont.VerifyUserArea({}, 0)), ok);
        // Each answer matches one read request, so every retry re-sends the read.
        QCOMPARE(rig.peer.requests.size(), answers.size());
        QCOMPARE(rig.peer.requests.first(), ReadMemory(0x01, 0xFFFF8100, 256, false));
        QCOMPARE(rig.memo.Lines(), log);
        // The gauge ends at 100 on success and at 0 on failure.
        QCOMPARE(rig.ui.gauges.last(), ok ? 100 : 0);
    }
};

// The test class is declared in this .cpp, so the included moc output supplies its Q_OBJECT code.
QTEST_GUILESS_MAIN(TestBootCommands)
#include "tst_bootcommands.moc"
