// The hidden "コマンド" menu end to end: the window's items, through the controller and the
// device server on 127.0.0.2, to a scripted device (for answers a real boot program never gives)
// or to the simulated R/W's boot program.

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "CommandMenu.h"
#include "SimHarness.h"
#include "TRXProgAppForm.h"
#include "controller/TFlashWrRXCont.h"
#include "proto/BootFrame.h"

namespace {

// Every frame in the rows below is written as hex text; QByteArray::fromHex turns it into the raw
// bytes exchanged with the scripted device.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// An inquiry answer around `data`, with its checksum.
QByteArray Answer(quint8 respCode, const QByteArray& data) {
    // Framing and checksum come from BootFrame::Inquiry, so a row states an answer only by its
    // response code and data bytes.
    return BootFrame::Inquiry(respCode, data);
}

// A sized request with its checksum.
QByteArray Request(const char* hexWithoutSum) {
    const QByteArray r = Hex(hexWithoutSum);
    // The sum covers every byte given, command and size byte included, and is appended as one
    // byte; for example, Request("110100") sends 11 01 00 followed by Sum over those three bytes.
    return r + char(BootFrame::Sum(reinterpret_cast<const quint8*>(r.constData()), int(r.size())));
}

// The window (never shown, so no start-up check runs) with its controller linked to `para`.
class MenuRig {
  public:
    // The body runs only after the member `form` has been built, and it dereferences FlashWrRXCont
    // without a check; the link parameters must be in place before Open() is called.
    explicit MenuRig(const tagTCPIPPara& para) { FlashWrRXCont->TCPIPPara = para; }
    // Each test wraps this in QVERIFY, so a link that fails to open stops the test before any item
    // is clicked.
    bool Open() { return FlashWrRXCont->OpenLink(); }
    TFlashWrRXCont& Cont() { return *FlashWrRXCont; }

    // QObject::findChild searches recursively, so submenu items such as MnSupportDevice are found
    // by object name just like top-level ones; an unknown name records a failure with that name.
    void Click(const QString& item) {
        QAction* a = form.MnCmd->findChild<QAction*>(item);
        QVERIFY2(a, qPrintable(item));
        a->trigger();
    }
    // The log's text usually ends in a newline, so split leaves an empty last entry that is
    // dropped: "OK: x\n" gives ["OK: x"], and an empty log gives [""], which becomes the empty
    // list that emptyItems expects.
    QStringList Lines() const {
        QStringList lines = form.SPTMemo->toPlainText().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Used between exchanges so that the next comparison sees only the lines written after it.
    void ClearLog() { form.SPTMemo->clear(); }

    // Public so that tests can set DispDebugInfo and read SPTMemo directly.
    TRXProgAppForm form;
};

// The menu as a list: "name caption", submenu items indented, "-" for a separator.
QStringList Tree(QMenu* menu, const QString& indent = QString()) {
    // A submenu entry is named by the submenu's objectName together with the action's text, and
    // its children follow one indent deeper; for example, "MnInquiry 問い合わせコマンド" is followed by "
    // MnSupportDevice サポートデバイス".
    QStringList out;
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            out << indent + QStringLiteral("-");
        } else if (QMenu* sub = a->menu()) {
            out << indent + sub->objectName() + QLatin1Char(' ') + a->text();
            out << Tree(sub, indent + QStringLiteral("  "));
        } else {
            out << indent + a->objectName() + QLatin1Char(' ') + a->text();
        }
    }
    return out;
}

}  // namespace

// Each test builds its own window and controller, linked either to a TunnelHarness device that
// answers scripted frames or to a SimHarness R/W.
class TestCommandMenu : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each test and requires the global controller to be unset, so no test reuses the
    // controller or link parameters of an earlier one.
    void init() { QVERIFY(!FlashWrRXCont); }

    void tree() {
        TRXProgAppForm form;
        // The menu must exist as a CommandMenu child of the window, not only as the MnCmd member
        // that Tree walks.
        QVERIFY(form.findChild<CommandMenu*>());
        const QStringList expected{
            "MnBitRate ビットレート合わせ込み",
            "MnInquiry 問い合わせコマンド",
            "  MnSupportDevice サポートデバイス",
            "  MnDeviceSelect デバイス選択",
            "  MnClockInfo クロックモード問い合わせ",
            "  MnSelectClockMode クロックモード選択",
            "  MnTeibaiInfo 逓倍比問い合わせ",
            "  MnGetClockInfo 動作周波数問い合わせ",
            "  MnBootAreaInfo ブートモード領域情報問い合わせ",
            "  MnUserAreaInfo ユーザ領域情報問い合わせ",
            "  MnEraseBlockInfo 消去ブロック情報問い合わせ",
            "  MnWriteSizeinfo 書き込みサイズ問い合わせ",
            "  MnDataAreaChk データ領域有無問い合わせ",
            "  MnDataAreaInfo データ領域情報問い合わせ",
            "  MnSelectBitRate 新ビットレート選択",
            "  MnEraseStatusSet 書き込み消去ステータス遷移",
            "  MnBootProgInfo ブートプログラムステータス問い合わせ",
            "MnRX210_IDCheck ID コードチェック",
            "MnProgErase プログラム / イレーズホストコマンド",
            "  MnSelUserBootArea ユーザブート領域書き込み選択",
            "  MnSelUSerArea ユーザ領域書き込み選択",
            "  MnWrite256Bytes 256バイト書き込み",
            "  MnSelErase 消去選択",
            "  MnBlockErase ブロック消去",
            "  MnMemRead メモリリード",
            "  MnUserBootSumCheck ユーザブート領域サムチェック",
            "  MnUserAreaSumCheck ユーザ領域サムチェック",
            "  MnDataSumCheck データ領域チェックサム",
            "  MnUserBootBlankCheck ユーザブート領域ブランクチェック",
            "  MnUserAreaBlankCheck ユーザ領域ブランクチェック",
            "  MnReadLockBitStatus リードロックビットステータス",
            "  MnProgLockBit ロックビットプログラム",
            "  MnEnLockBit ロックビット有効",
            "  MnDisaLockBit ロックビット無効",
            "-",
            "MnReadSts ステータスリード",
            "MnVer1 バージョン情報",
            "-",
            "MnErase 全イレーズ",
            "MnClrSts ステータスクリア",
            "MnIDCheck ＩＤチェック",
            "-",
            "MnSetProgMode プログラムモードへ移行",
            "MnSetReStart リスタート",
            "-",
            "MnCRC1 CRC計算",
            "MnCmdCheck コマンドチェック",
        };
        // Compares object names, captions, nesting and separator positions together, so renaming,
        // reordering or moving any item fails here.
        QCOMPARE(Tree(form.MnCmd), expected);
    }

    // One item against a scripted device: the request it must send, the answer, the lines with
    // debug display on. With it off the same exchange writes only the NG line, if any. (What each
    // decoder makes of odd answers is the decoders' own table.)
    void scripted_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("MnBootProgInfo 20/00") << "MnBootProgInfo" << Hex("4F") << Answer(0x5F, Hex("2000"))
                                              << QStringList{"OK: ブートプログラムステータス問い合わせ",
                                                             "ステータス: ????", "エラー: エラーなし"};
        QTest::newRow("MnDataAreaChk 22") << "MnDataAreaChk" << Hex("2A") << Answer(0x3A, Hex("22"))
                                          << QStringList{"OK: データ領域有無問い合わせ", "データ領域なし"};
        // Decoded as clock count 02, then for each clock a kind count and its ratios: 02 → 04, 08,
        // then 01 → 01.
        QTest::newRow("MnTeibaiInfo 02|020408|0101")
            << "MnTeibaiInfo" << Hex("22") << Answer(0x32, Hex("020204080101"))
            << QStringList{"OK: 逓倍比問い合わせ", "クロック数: 2", "逓倍比種類: 2", "逓倍比: 4", "逓倍比: 8",
                           "逓倍比種類: 1",        "逓倍比: 1"};
        // The data is clock count 01, then 0x0320 = 800 and 0x1900 = 6400, shown as 8.00 and 64.00
        // MHz, so each unit is 0.01 MHz.
        QTest::newRow("MnGetClockInfo 0320/1900")
            << "MnGetClockInfo" << Hex("23") << Answer(0x33, Hex("0103201900"))
            << QStringList{"OK: 動作周波数問い合わせ", "クロック数: 1", "最小周波数: 8.00MHz",
                           "最大周波数: 64.00MHz"};
        QTest::newRow("MnClockInfo 00") << "MnClockInfo" << Hex("21") << Answer(0x31, Hex("00"))
                                        << QStringList{"OK: クロックモード問い合わせ ", "クロックモード: 0"};
        // Each entry is a length byte 0x09 followed by nine characters, a four-character device
        // code and then the name; the third entry lies past the count of 2 and produces no line.
        QTest::newRow("MnSupportDevice") << "MnSupportDevice" << Hex("20")
                                         << Answer(0x30, Hex("02") +
                                                             "\x09"
                                                             "8a02RX231" +
                                                             "\x09"
                                                             "7505RX630" +
                                                             "\x09"
                                                             "7n05RX63T")
                                         << QStringList{"OK: サポートデバイス問い合わせ ",
                                                        "デバイス数: 2",
                                                        "文字数: 9",
                                                        "デバイスコード: 8a02",
                                                        "品名: RX231",
                                                        "文字数: 9",
                                                        "デバイスコード: 7505",
                                                        "品名: RX630"};
        // With an area count of 0, no address lines follow the count.
        QTest::newRow("MnBootAreaInfo none")
            << "MnBootAreaInfo" << Hex("24") << Answer(0x34, Hex("00"))
            << QStringList{"OK: ユーザブート領域情報問い合わせ", "領域数: 0"};
        // After the count, each area is a 4-byte start address and a 4-byte end address, and each
        // area's lines are headed by a numbered separator line.
        QTest::newRow("MnUserAreaInfo 2 areas")
            << "MnUserAreaInfo" << Hex("25") << Answer(0x35, Hex("02FFF00000FFF7FFFFFFF80000FFFFFFFF"))
            << QStringList{"OK: ユーザ領域情報問い合わせ ユーザ領域の個数",
                           "領域数: 2",
                           "1--------------------------",
                           "領域先頭アドレス: 0xFFF00000",
                           "領域最終アドレス: 0xFFF7FFFF",
                           "2--------------------------",
                           "領域先頭アドレス: 0xFFF80000",
                           "領域最終アドレス: 0xFFFFFFFF"};
        // 0x0100 is shown in decimal as 256.
        QTest::newRow("MnWriteSizeinfo 0100")
            << "MnWriteSizeinfo" << Hex("27") << Answer(0x37, Hex("0100"))
            << QStringList{"OK: // 書き込みサイズ問い合わせ", "書き込みサイズ: 256"};
        // Even though the area count is 2, only the first area's addresses appear in the expected
        // lines.
        QTest::newRow("MnDataAreaInfo")
            << "MnDataAreaInfo" << Hex("2B") << Answer(0x3B, Hex("0200100000001FFFFF00200000002FFFFF"))
            << QStringList{"OK: データ領域情報問い合わせ", "領域数: 2", "データ領域先頭アドレス: 0x00100000",
                           "データ領域最終アドレス: 0x001FFFFF"};
        // The four data bytes are shown as one eight-digit hex value.
        QTest::newRow("MnUserBootSumCheck")
            << "MnUserBootSumCheck" << Hex("4A") << Answer(0x5A, Hex("00ABCDEF"))
            << QStringList{"OK: ユーザブート領域サムチェック", "サムチェック: 0x00ABCDEF"};
        QTest::newRow("MnDataSumCheck")
            << "MnDataSumCheck" << Hex("61") << Answer(0x71, Hex("001FE000"))
            << QStringList{"OK: データ領域チェックサム", "サムチェック: 0x001FE000"};

        // A single area from 0xFFFC0000 to 0xFFFFFFFF; these are the same values the simulated
        // boot program gives in commandCheck.
        QTest::newRow("MnEraseBlockInfo 1 area")
            << "MnEraseBlockInfo" << Hex("25") << Answer(0x35, Hex("01FFFC0000FFFFFFFF"))
            << QStringList{"OK: 消去ブロック情報問い合わせ", "領域数: 1", "1--------------------------",
                           "領域先頭アドレス: 0xFFFC0000", "領域最終アドレス: 0xFFFFFFFF"};
        // A leading 00 byte is kept in the eight-digit value.
        QTest::newRow("MnUserAreaSumCheck")
            << "MnUserAreaSumCheck" << Hex("4B") << Answer(0x5B, Hex("0012ABCD"))
            << QStringList{"OK: ユーザ領域サムチェック", "サムチェック: 0x0012ABCD"};

        // Commands answered by one byte; the request is the exact frame.
        QTest::newRow("MnDeviceSelect 46") << "MnDeviceSelect"
                                           << Request(
                                                  "1004"
                                                  "38613032")
                                           << Hex("46") << QStringList{"OK: デバイス選択"};
        // Command 11 with a size of 01 and one data byte, closed by its sum.
        QTest::newRow("MnSelectClockMode 06")
            << "MnSelectClockMode" << Request("110100") << Hex("06") << QStringList{"OK: クロックモード選択"};
        // A bare one-byte request with no size and no sum, answered by 06.
        QTest::newRow("MnEraseStatusSet 06")
            << "MnEraseStatusSet" << Hex("40") << Hex("06") << QStringList{"OK: 書き込み消去ステータス遷移"};
        // Command 60 with a size of 0x10 followed by sixteen FF bytes; both ID check items send
        // this same frame and write the same OK line.
        const QByteArray blankId = Request("6010FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        QTest::newRow("MnRX210_IDCheck 06")
            << "MnRX210_IDCheck" << blankId << Hex("06") << QStringList{"OK: ID コードチェック"};
        QTest::newRow("MnIDCheck 06")
            << "MnIDCheck" << blankId << Hex("06") << QStringList{"OK: ID コードチェック"};
        QTest::newRow("MnSelUserBootArea 06") << "MnSelUserBootArea" << Hex("42") << Hex("06")
                                              << QStringList{"OK: ユーザブート領域書き込み選択"};
        QTest::newRow("MnSelUSerArea 06")
            << "MnSelUSerArea" << Hex("43") << Hex("06") << QStringList{"OK: ユーザ領域書き込み選択"};
        // The frame is given whole, trailing byte included, rather than built by Request.
        QTest::newRow("MnWrite256Bytes 06")
            << "MnWrite256Bytes" << Hex("50FFFFFFFFB4") << Hex("06") << QStringList{"OK: 256バイト書き込み"};
        QTest::newRow("MnSelErase 06")
            << "MnSelErase" << Hex("48") << Hex("06") << QStringList{"OK: 消去選択"};
        // Command 58 with a size of 01 and one data byte FF.
        QTest::newRow("MnBlockErase 06")
            << "MnBlockErase" << Request("5801FF") << Hex("06") << QStringList{"OK: ブロック消去"};
        // The good answer is a long frame carrying 256 bytes of 0xA5 under response code 52.
        QTest::newRow("MnMemRead") << "MnMemRead" << Request("FF0901FFFA000000000100")
                                   << BootFrame::Long(0x52, QByteArray(256, char(0xA5)))
                                   << QStringList{"OK: メモリリード"};
        QTest::newRow("MnUserBootBlankCheck 06") << "MnUserBootBlankCheck" << Hex("4C") << Hex("06")
                                                 << QStringList{"OK: ユーザブート領域ブランクチェック"};
        QTest::newRow("MnUserAreaBlankCheck 06") << "MnUserAreaBlankCheck" << Hex("4D") << Hex("06")
                                                 << QStringList{"OK: ユーザ領域ブランクチェック"};
        // 0x40 is shown as 64 and read as unlocked; in bootProgram_data, after the lock bit is
        // programmed, the status is 0 and is read as locked.
        QTest::newRow("MnReadLockBitStatus 40")
            << "MnReadLockBitStatus" << Request("710401FEFFFF") << Hex("40")
            << QStringList{"OK: リードロックビットステータス", "ステータス: 64", "アンロック状態"};
        QTest::newRow("MnProgLockBit 06") << "MnProgLockBit" << Request("770401FEFFFF") << Hex("06")
                                          << QStringList{"OK: ロックビットプログラム"};
        // Like the selection items, this one sends a single bare byte and expects a single 06
        // back.
        QTest::newRow("MnEnLockBit 06")
            << "MnEnLockBit" << Hex("7A") << Hex("06") << QStringList{"OK: ロックビット有効"};
        QTest::newRow("MnDisaLockBit 06")
            << "MnDisaLockBit" << Hex("75") << Hex("06") << QStringList{"OK: ロックビット無効"};

        // Failures: refused, wrong response code, wrong checksum, wrong answer byte.
        QTest::newRow("MnDeviceSelect 90 21") << "MnDeviceSelect"
                                              << Request(
                                                     "1004"
                                                     "38613032")
                                              << Hex("9021") << QStringList{"NG: デバイス選択"};
        // The response code here matches neither the expected 3A nor an error form the item
        // accepts, so the exchange ends NG.
        QTest::newRow("MnDataAreaChk AA 80")
            << "MnDataAreaChk" << Hex("2A") << Hex("AA80") << QStringList{"NG: データ領域有無問い合わせ"};
        // The checksum byte is made wrong by adding one to the correct value that Answer computed.
        QByteArray badSum = Answer(0x5F, Hex("3F00"));
        badSum.back() = char(badSum.back() + 1);
        QTest::newRow("MnBootProgInfo bad checksum")
            << "MnBootProgInfo" << Hex("4F") << badSum
            << QStringList{"NG: ブートプログラムステータス問い合わせ"};
        // An 80 error code with a 20 error byte; no decoding lines follow the NG line.
        QTest::newRow("MnSupportDevice 80 20") << "MnSupportDevice" << Hex("20") << Hex("8020")
                                               << QStringList{"NG: サポートデバイス問い合わせ "};
        // A hand-built answer whose last byte is not a valid sum for 35 01.
        QTest::newRow("MnUserAreaInfo bad checksum")
            << "MnUserAreaInfo" << Hex("25") << Hex("3501FF")
            << QStringList{"NG: ユーザ領域情報問い合わせ ユーザ領域の個数"};
        // Any single-byte answer other than 06 counts as a failure, including 26.
        QTest::newRow("MnEraseStatusSet 26 (RX231)")
            << "MnEraseStatusSet" << Hex("40") << Hex("26") << QStringList{"NG: 書き込み消去ステータス遷移"};
        QTest::newRow("MnReadLockBitStatus F1 2A")
            << "MnReadLockBitStatus" << Request("710401FEFFFF") << Hex("F12A")
            << QStringList{"NG: リードロックビットステータス"};
        QTest::newRow("MnWrite256Bytes D0 2A") << "MnWrite256Bytes" << Hex("50FFFFFFFFB4") << Hex("D02A")
                                               << QStringList{"NG: 256バイト書き込み"};
        // Same response code as the good row, but a size the item rejects and no data behind it,
        // so the item writes only its NG line.
        QTest::newRow("MnMemRead 52 size too large") << "MnMemRead" << Request("FF0901FFFA000000000100")
                                                     << Hex("5200010000") << QStringList{"NG: メモリリード"};
    }
    void scripted() {
        QFETCH(QString, item);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, lines);
        TunnelHarness tunnel;
        // The device is given its script before Start, and replies to the bytes of `request` with
        // `answer`.
        tunnel.Device().On(request, answer);
        QVERIFY2(tunnel.Start(), qPrintable(tunnel.ErrorString()));
        MenuRig rig(tunnel.Para());
        QVERIFY(rig.Open());

        // With debug display on, both the OK/NG line and the decoded lines are written.
        rig.form.DispDebugInfo = 1;
        rig.Click(item);
        QCOMPARE(rig.Lines(), lines);

        rig.ClearLog();
        rig.form.DispDebugInfo = 0;
        // The same click with debug display off must send the same request again; only NG lines
        // are written in this mode.
        rig.Click(item);
        QStringList forced;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("NG: ")))
                forced << line;
        QCOMPARE(rig.Lines(), forced);
        // Both clicks must have sent exactly `request` and nothing more; comparing spaced hex
        // makes any difference readable in the failure output.
        QCOMPARE(tunnel.Device().Heard().toHex(' '), (request + request).toHex(' '));
    }

    // Items without an action send nothing and write nothing.
    void emptyItems() {
        TunnelHarness tunnel;
        QVERIFY2(tunnel.Start(), qPrintable(tunnel.ErrorString()));
        MenuRig rig(tunnel.Para());
        QVERIFY(rig.Open());
        rig.form.DispDebugInfo = 1;
        // MnBitRate is among these, which is why commandCheck performs bit-rate matching through
        // the controller itself.
        for (const char* item : {"MnBitRate", "MnReadSts", "MnVer1", "MnErase", "MnClrSts", "MnSetProgMode",
                                 "MnSetReStart", "MnCRC1"})
            rig.Click(QLatin1String(item));
        // A short wait so that any stray frame would already have reached the device before it is
        // checked.
        QTest::qWait(50);  // anything sent would have reached the device by now
        QCOMPARE(rig.Lines(), QStringList());
        QVERIFY(tunnel.Device().Heard().isEmpty());
    }

    // "コマンドチェック" walks the simulated boot program from bit-rate matching to the
    // program/erase command wait, one item after the other.
    void commandCheck() {
        // With the default SimHarness, the R/W's boot program identifies as an RX231, as the
        // expected lines show.
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Rw().EnterBoot();
        MenuRig rig(sim.Para());
        QVERIFY(rig.Open());
        // The menu has no working bit-rate item, so matching is done through the controller before
        // the check walks the later steps.
        QVERIFY(rig.Cont().SyncBitRate());
        rig.form.DispDebugInfo = 1;
        rig.Click(QStringLiteral("MnCmdCheck"));
        const QStringList expected{
            "OK: サポートデバイス問い合わせ ",
            "デバイス数: 1",
            "文字数: 9",
            "デバイスコード: 8a02",
            "品名: RX231",
            "OK: デバイス選択",
            "OK: クロックモード問い合わせ ",
            "クロックモード: 0",
            // The RX231 has no clock mode step: its boot program refuses the selection.
            "NG: クロックモード選択",
            "OK: 逓倍比問い合わせ",
            "クロック数: 2",
            "逓倍比種類: 4",
            "逓倍比: 1",
            "逓倍比: 2",
            "逓倍比: 4",
            "逓倍比: 8",
            "逓倍比種類: 4",
            "逓倍比: 1",
            "逓倍比: 2",
            "逓倍比: 4",
            "逓倍比: 8",
            "OK: 動作周波数問い合わせ",
            "クロック数: 2",
            "最小周波数: 1.00MHz",
            "最大周波数: 54.00MHz",
            "最小周波数: 1.00MHz",
            "最大周波数: 32.00MHz",
            "OK: 新ビットレート選択",
            "OK: ユーザブート領域情報問い合わせ",
            "領域数: 0",
            "OK: ユーザ領域情報問い合わせ ユーザ領域の個数",
            "領域数: 1",
            "1--------------------------",
            "領域先頭アドレス: 0xFFFC0000",
            "領域最終アドレス: 0xFFFFFFFF",
            "OK: データ領域有無問い合わせ",
            "データ領域あり",
            "OK: データ領域情報問い合わせ",
            "領域数: 1",
            "データ領域先頭アドレス: 0x00100000",
            "データ領域最終アドレス: 0x00101FFF",
            "OK: 消去ブロック情報問い合わせ",
            "領域数: 1",
            "1--------------------------",
            "領域先頭アドレス: 0xFFFC0000",
            "領域最終アドレス: 0xFFFFFFFF",
            "OK: // 書き込みサイズ問い合わせ",
            "書き込みサイズ: 256",
            "OK: 書き込み消去ステータス遷移",
        };
        // One NG line sits inside the walk, so a refused step does not stop the items that follow
        // it.
        QCOMPARE(rig.Lines(), expected);
    }

    // Items in the simulated boot program's program/erase command wait, reached the way an update
    // reaches it.
    void bootProgram_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("status 3F/00")
            << QStringList{"MnBootProgInfo"}
            << QStringList{"OK: ブートプログラムステータス問い合わせ",
                           "ステータス: 書き込み消去ホストコマンド待ち", "エラー: エラーなし"};
        // Programming the lock bit changes the status that the next read returns, so the order of
        // items within a row matters.
        QTest::newRow("lock bit programmed, 00")
            << QStringList{"MnProgLockBit", "MnReadLockBitStatus"}
            << QStringList{"OK: ロックビットプログラム", "OK: リードロックビットステータス", "ステータス: 0",
                           "ロック状態"};
        QTest::newRow("end frames of programming and erasing")
            << QStringList{"MnSelUSerArea", "MnWrite256Bytes", "MnSelErase", "MnBlockErase", "MnBootProgInfo"}
            << QStringList{"OK: ユーザ領域書き込み選択",
                           "OK: 256バイト書き込み",
                           "OK: 消去選択",
                           "OK: ブロック消去",
                           "OK: ブートプログラムステータス問い合わせ",
                           "ステータス: 書き込み消去ホストコマンド待ち",
                           "エラー: エラーなし"};
        // The boot program's error field reports the refused selection on the next status inquiry.
        QTest::newRow("refused selection, then its error")
            << QStringList{"MnSelUserBootArea", "MnBootProgInfo"}
            << QStringList{"NG: ユーザブート領域書き込み選択", "OK: ブートプログラムステータス問い合わせ",
                           "ステータス: 書き込み消去ホストコマンド待ち", "エラー: 選択処理エラー"};
    }
    void bootProgram() {
        QFETCH(QStringList, items);
        QFETCH(QStringList, lines);
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Rw().EnterBoot();
        MenuRig rig(sim.Para());
        QVERIFY(rig.Open());
        // BootSetup and IDCodeCheck(1) bring the boot program to the program/erase command wait,
        // the state every row's status lines report.
        QVERIFY(rig.Cont().BootSetup());
        QVERIFY(rig.Cont().IDCodeCheck(1));
        // Lines written during setup are cleared so that only the clicked items' lines are
        // compared.
        rig.ClearLog();
        rig.form.DispDebugInfo = 1;
        for (const QString& item : items) rig.Click(item);
        QCOMPARE(rig.Lines(), lines);
    }
};

// QTEST_MAIN rather than the GUI-less form, because the window and its menus need a widget
// application.
QTEST_MAIN(TestCommandMenu)
#include "tst_commandmenu.moc"
