/*
 * Builds the maintenance command menu and runs each of its items as one boot-mode exchange with
 * the window's controller. Fourteen inquiry items come from the kInquiries table, which pairs a
 * controller inquiry with a decoder for its answer; every other item calls a handler that wraps
 * one controller call. Each controller call runs through the form's WithController, so nothing is
 * sent when there is no controller, and a window close waits until the call has returned. Results
 * go through LogResult: a forced NG line, or an unforced OK line followed by any decoded lines.
 */
#include "CommandMenu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <iterator>

#include "TRXProgAppForm.h"
#include "controller/TFlashWrRXCont.h"
#include "proto/BootDecode.h"
#include "proto/BootFrame.h"

// A test-menu item that asks one thing and decodes the answer into lines after the OK line.
struct CommandInquiry {
    // Key that InquiryNamed matches with qstrcmp; it also becomes the QAction's object name, so
    // the item can be found by the same text.
    const char* name;
    // Menu text, turned into a QString only when the action is created.
    const char16_t* caption;
    const char16_t* label;  // of the OK and NG lines
    // Controller member called by Ask with a zeroed buffer of kInquiryBufSize bytes and a length
    // of 0; a nonzero return counts as OK.
    int (TFlashWrRXCont::*inquiry)(quint8* buf, int& outLen);
    // Called only after a successful inquiry, with the same buffer and the length the inquiry
    // reported.
    QStringList (*decode)(const quint8* frame, int len);
};

namespace {

// Fixed arguments for the test commands below; the menu offers no way to change them.
constexpr char kTestDeviceCode[] = "8a02";
constexpr quint8 kTestClockMode = 0;
constexpr quint32 kTestReadAddress = 0xFFFA0000u;
// One page, so the memory-read test asks for exactly BootFrame::kPageSize bytes.
constexpr quint32 kTestReadSize = BootFrame::kPageSize;
constexpr quint32 kTestLockBitAddress = 0xFFFEFFFFu;
// The largest inquiry answer: response code, size byte 255, 255 data bytes, checksum.
constexpr int kInquiryBufSize = BootFrame::kShortHeader + 255 + 1;

// The inquiry items, by object name. The boot program has no erase-block inquiry of its own:
// "MnEraseBlockInfo" asks for the user area, whose answer lists the same addresses.
const CommandInquiry kInquiries[] = {
    {"MnSupportDevice", u"サポートデバイス", u"サポートデバイス問い合わせ ",
     &TFlashWrRXCont::InqSupportDevice, BootDecode::SupportDevice},
    {"MnClockInfo", u"クロックモード問い合わせ", u"クロックモード問い合わせ ", &TFlashWrRXCont::InqClockMode,
     BootDecode::ClockMode},
    {"MnTeibaiInfo", u"逓倍比問い合わせ", u"逓倍比問い合わせ", &TFlashWrRXCont::InqMulRatio,
     BootDecode::MulRatio},
    {"MnGetClockInfo", u"動作周波数問い合わせ", u"動作周波数問い合わせ", &TFlashWrRXCont::InqOpFreq,
     BootDecode::OpFreq},
    {"MnBootAreaInfo", u"ブートモード領域情報問い合わせ", u"ユーザブート領域情報問い合わせ",
     &TFlashWrRXCont::InqUserBootArea, BootDecode::AreaList},
    {"MnUserAreaInfo", u"ユーザ領域情報問い合わせ", u"ユーザ領域情報問い合わせ ユーザ領域の個数",
     &TFlashWrRXCont::InqUserArea, BootDecode::AreaList},
    {"MnEraseBlockInfo", u"消去ブロック情報問い合わせ", u"消去ブロック情報問い合わせ",
     &TFlashWrRXCont::InqUserArea, BootDecode::AreaList},
    {"MnWriteSizeinfo", u"書き込みサイズ問い合わせ", u"// 書き込みサイズ問い合わせ",
     &TFlashWrRXCont::InqProgSize, BootDecode::ProgSize},
    {"MnDataAreaChk", u"データ領域有無問い合わせ", u"データ領域有無問い合わせ", &TFlashWrRXCont::InqDataArea,
     BootDecode::DataArea},
    {"MnDataAreaInfo", u"データ領域情報問い合わせ", u"データ領域情報問い合わせ",
     &TFlashWrRXCont::InqDataAreaInfo, BootDecode::DataAreaInfo},
    {"MnBootProgInfo", u"ブートプログラムステータス問い合わせ", u"ブートプログラムステータス問い合わせ",
     &TFlashWrRXCont::InqBootStatus, BootDecode::BootStatus},
    {"MnUserBootSumCheck", u"ユーザブート領域サムチェック", u"ユーザブート領域サムチェック",
     &TFlashWrRXCont::SumUserBoot, BootDecode::Sum},
    {"MnUserAreaSumCheck", u"ユーザ領域サムチェック", u"ユーザ領域サムチェック", &TFlashWrRXCont::SumUserArea,
     BootDecode::Sum},
    {"MnDataSumCheck", u"データ領域チェックサム", u"データ領域チェックサム", &TFlashWrRXCont::SumDataArea,
     BootDecode::Sum},
};

// Linear search of the 14 entries, returning the first whose name matches. Every call in this file
// passes a literal that is in the table; the assert only catches a missing name in debug builds.
const CommandInquiry& InquiryNamed(const char* name) {
    const auto* it = std::find_if(std::begin(kInquiries), std::end(kInquiries),
                                  [name](const CommandInquiry& i) { return qstrcmp(i.name, name) == 0; });
    // The returned reference points into a static array, so it stays valid for the whole run.
    Q_ASSERT(it != std::end(kInquiries));
    return *it;
}

}  // namespace

// The object is parented to the menu, so the menu deletes it; callers may ignore the returned
// pointer.
CommandMenu* BuildCommandMenu(TRXProgAppForm* form, QMenu* menu) {
    return new CommandMenu(form, menu);
}

// Order of the calls below is the order the items appear in the menus.
CommandMenu::CommandMenu(TRXProgAppForm* form, QMenu* menu) : QObject(menu), m_form(form) {
    // No shortcut keys: the menu is for service staff and must not be reached by accident.
    auto item = [this](QMenu* m, const char* name, const QString& caption, void (CommandMenu::*handler)()) {
        // Each plain item is connected to one CommandMenu handler, which runs on every trigger,
        // including the triggers sent by MnCmdCheckClick.
        QAction* a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    auto ask = [this](QMenu* m, const char* name) {
        // Looks the item up by the same name that is given to the action, so caption, label,
        // inquiry and decoder all come from one table row.
        const CommandInquiry& inquiry = InquiryNamed(name);
        QAction* a = m->addAction(QString::fromUtf16(inquiry.caption));
        a->setObjectName(QLatin1String(name));
        // Capturing the table entry by reference is valid because it lives in the static
        // kInquiries array.
        connect(a, &QAction::triggered, this, [this, &inquiry] { Ask(inquiry); });
        return a;
    };

    MnBitRate =
        item(menu, "MnBitRate", QStringLiteral("ビットレート合わせ込み"), &CommandMenu::MnBitRateClick);

    // Submenu for the inquiry and selection commands; the object name lets it be found like the
    // actions.
    MnInquiry = menu->addMenu(QStringLiteral("問い合わせコマンド"));
    MnInquiry->setObjectName(QStringLiteral("MnInquiry"));
    // Inquiry items and selection items alternate in the order a boot-mode session uses them, e.g.
    // select the device after asking which are supported.
    MnSupportDevice = ask(MnInquiry, "MnSupportDevice");
    MnDeviceSelect =
        item(MnInquiry, "MnDeviceSelect", QStringLiteral("デバイス選択"), &CommandMenu::MnDeviceSelectClick);
    MnClockInfo = ask(MnInquiry, "MnClockInfo");
    MnSelectClockMode = item(MnInquiry, "MnSelectClockMode", QStringLiteral("クロックモード選択"),
                             &CommandMenu::MnSelectClockModeClick);
    MnTeibaiInfo = ask(MnInquiry, "MnTeibaiInfo");
    MnGetClockInfo = ask(MnInquiry, "MnGetClockInfo");
    MnBootAreaInfo = ask(MnInquiry, "MnBootAreaInfo");
    MnUserAreaInfo = ask(MnInquiry, "MnUserAreaInfo");
    MnEraseBlockInfo = ask(MnInquiry, "MnEraseBlockInfo");
    MnWriteSizeinfo = ask(MnInquiry, "MnWriteSizeinfo");
    MnDataAreaChk = ask(MnInquiry, "MnDataAreaChk");
    MnDataAreaInfo = ask(MnInquiry, "MnDataAreaInfo");
    MnSelectBitRate = item(MnInquiry, "MnSelectBitRate", QStringLiteral("新ビットレート選択"),
                           &CommandMenu::MnSelectBitRateClick);
    MnEraseStatusSet = item(MnInquiry, "MnEraseStatusSet", QStringLiteral("書き込み消去ステータス遷移"),
                            &CommandMenu::MnEraseStatusSetClick);
    MnBootProgInfo = ask(MnInquiry, "MnBootProgInfo");

    MnRX210_IDCheck = item(menu, "MnRX210_IDCheck", QStringLiteral("ID コードチェック"),
                           &CommandMenu::MnRX210_IDCheckClick);

    // Submenu for the program and erase host commands.
    MnProgErase = menu->addMenu(QStringLiteral("プログラム / イレーズホストコマンド"));
    MnProgErase->setObjectName(QStringLiteral("MnProgErase"));
    MnSelUserBootArea = item(MnProgErase, "MnSelUserBootArea", QStringLiteral("ユーザブート領域書き込み選択"),
                             &CommandMenu::MnSelUserBootAreaClick);
    MnSelUSerArea = item(MnProgErase, "MnSelUSerArea", QStringLiteral("ユーザ領域書き込み選択"),
                         &CommandMenu::MnSelUSerAreaClick);
    MnWrite256Bytes = item(MnProgErase, "MnWrite256Bytes", QStringLiteral("256バイト書き込み"),
                           &CommandMenu::MnWrite256BytesClick);
    MnSelErase = item(MnProgErase, "MnSelErase", QStringLiteral("消去選択"), &CommandMenu::MnSelEraseClick);
    MnBlockErase =
        item(MnProgErase, "MnBlockErase", QStringLiteral("ブロック消去"), &CommandMenu::MnBlockEraseClick);
    MnMemRead = item(MnProgErase, "MnMemRead", QStringLiteral("メモリリード"), &CommandMenu::MnMemReadClick);
    // The three checksum items share the BootDecode::Sum decoder; only the controller call
    // differs.
    MnUserBootSumCheck = ask(MnProgErase, "MnUserBootSumCheck");
    MnUserAreaSumCheck = ask(MnProgErase, "MnUserAreaSumCheck");
    MnDataSumCheck = ask(MnProgErase, "MnDataSumCheck");
    MnUserBootBlankCheck =
        item(MnProgErase, "MnUserBootBlankCheck", QStringLiteral("ユーザブート領域ブランクチェック"),
             &CommandMenu::MnUserBootBlankCheckClick);
    MnUserAreaBlankCheck =
        item(MnProgErase, "MnUserAreaBlankCheck", QStringLiteral("ユーザ領域ブランクチェック"),
             &CommandMenu::MnUserAreaBlankCheckClick);
    MnReadLockBitStatus =
        item(MnProgErase, "MnReadLockBitStatus", QStringLiteral("リードロックビットステータス"),
             &CommandMenu::MnReadLockBitStatusClick);
    MnProgLockBit = item(MnProgErase, "MnProgLockBit", QStringLiteral("ロックビットプログラム"),
                         &CommandMenu::MnProgLockBitClick);
    MnEnLockBit =
        item(MnProgErase, "MnEnLockBit", QStringLiteral("ロックビット有効"), &CommandMenu::MnEnLockBitClick);
    MnDisaLockBit = item(MnProgErase, "MnDisaLockBit", QStringLiteral("ロックビット無効"),
                         &CommandMenu::MnDisaLockBitClick);

    // Separators group status, erase and mode items; the handlers for most of these groups are
    // empty.
    menu->addSeparator();
    MnReadSts = item(menu, "MnReadSts", QStringLiteral("ステータスリード"), &CommandMenu::MnReadStsClick);
    MnVer1 = item(menu, "MnVer1", QStringLiteral("バージョン情報"), &CommandMenu::MnVer1Click);
    menu->addSeparator();
    MnErase = item(menu, "MnErase", QStringLiteral("全イレーズ"), &CommandMenu::MnEraseClick);
    MnClrSts = item(menu, "MnClrSts", QStringLiteral("ステータスクリア"), &CommandMenu::MnClrStsClick);
    // A second menu entry for the same handler as MnRX210_IDCheck, so both send the all-0xFF ID
    // code.
    MnIDCheck = item(menu, "MnIDCheck", QStringLiteral("ＩＤチェック"), &CommandMenu::MnRX210_IDCheckClick);
    menu->addSeparator();
    MnSetProgMode = item(menu, "MnSetProgMode", QStringLiteral("プログラムモードへ移行"),
                         &CommandMenu::MnSetProgModeClick);
    MnSetReStart = item(menu, "MnSetReStart", QStringLiteral("リスタート"), &CommandMenu::MnSetReStartClick);
    menu->addSeparator();
    MnCRC1 = item(menu, "MnCRC1", QStringLiteral("CRC計算"), &CommandMenu::MnCRC1Click);
    MnCmdCheck = item(menu, "MnCmdCheck", QStringLiteral("コマンドチェック"), &CommandMenu::MnCmdCheckClick);
}

// ---------------------------------------------------------------- shared steps

void CommandMenu::LogResult(int ok, const QString& label, const QStringList& lines) {
    // On NG the decoded lines are ignored; callers pass an empty list anyway.
    if (!ok) {
        // Force 1 makes the NG line show under the window's log rule, whatever the debug setting.
        m_form->AddLog(QStringLiteral("NG: ") + label, 1);
        return;
    }
    m_form->AddLog(QStringLiteral("OK: ") + label, 0);
    // Decoded lines follow the OK line, unforced like it, so they appear or not together.
    for (const QString& line : lines) m_form->AddLog(line, 0);
}

void CommandMenu::Command(const QString& label, const std::function<int(TFlashWrRXCont&)>& send) {
    // Runs synchronously, so the by-reference captures of label and send stay valid. With no
    // controller, nothing is sent and nothing is logged.
    m_form->WithController([&](TFlashWrRXCont& cont) { LogResult(send(cont), label); });
}

void CommandMenu::Ask(const CommandInquiry& item) {
    m_form->WithController([&](TFlashWrRXCont& cont) {
        // Zeroed so that a decoder never reads old stack bytes past what the inquiry wrote.
        quint8 b[kInquiryBufSize] = {};
        int len = 0;
        // Calls the table's pointer-to-member on this controller; len receives the answer length
        // used by the decoder.
        const int ok = (cont.*item.inquiry)(b, len);
        LogResult(ok, QString::fromUtf16(item.label), ok ? item.decode(b, len) : QStringList());
    });
}

// ---------------------------------------------------------------- inquiries and selections

void CommandMenu::MnDeviceSelectClick() {
    // Sends the fixed device code kTestDeviceCode; the log shows only OK or NG.
    Command(QStringLiteral("デバイス選択"),
            [](TFlashWrRXCont& c) { return c.SelectDevice(kTestDeviceCode); });
}

void CommandMenu::MnSelectClockModeClick() {
    // Selects clock mode 0 (kTestClockMode).
    Command(QStringLiteral("クロックモード選択"),
            [](TFlashWrRXCont& c) { return c.SelectClockMode(kTestClockMode); });
}

void CommandMenu::MnSelectBitRateClick() {
    // The window's own settings as they stand, with no special case for the RX231.
    const tagMCUPara para = m_form->MCUPara;
    // Both values come from the copy taken above, so a change to the form's settings during the
    // command does not affect it.
    const quint16 bitRate100 = BootFrame::BitRate100(para.Speed);
    const quint16 freq100 = BootFrame::Freq100(para.Freq);
    // Capturing the locals by reference works because Command runs the lambda before this handler
    // returns.
    Command(QStringLiteral("新ビットレート選択"), [&](TFlashWrRXCont& c) {
        return c.SelectBitRate(bitRate100, freq100, para.Teibai1, para.Teibai2);
    });
}

void CommandMenu::MnEraseStatusSetClick() {
    Command(QStringLiteral("書き込み消去ステータス遷移"), [](TFlashWrRXCont& c) {
        // The status the controller reports is discarded; only the return value is logged.
        quint8 status = 0;
        return c.EnterProgErase(status);
    });
}

void CommandMenu::MnRX210_IDCheckClick() {
    Command(QStringLiteral("ID コードチェック"), [](TFlashWrRXCont& c) {
        // An ID code of kIdCodeSize bytes, all set to 0xFF, is what this test sends.
        quint8 blank[BootFrame::kIdCodeSize];
        std::fill(std::begin(blank), std::end(blank), quint8(0xFF));
        return c.CheckIDCode(blank);
    });
}

// ---------------------------------------------------------------- program / erase host commands

void CommandMenu::MnSelUserBootAreaClick() {
    // Selection only; no data is written by this item.
    Command(QStringLiteral("ユーザブート領域書き込み選択"),
            [](TFlashWrRXCont& c) { return c.SelUserBootProg(); });
}

void CommandMenu::MnSelUSerAreaClick() {
    Command(QStringLiteral("ユーザ領域書き込み選択"), [](TFlashWrRXCont& c) { return c.SelUserProg(); });
}

void CommandMenu::MnWrite256BytesClick() {
    // The end-of-programming frame alone, so the boot program is never left waiting for data.
    Command(QStringLiteral("256バイト書き込み"),
            [](TFlashWrRXCont& c) { return c.Program256(BootFrame::kEndAddress, nullptr); });
}

void CommandMenu::MnSelEraseClick() {
    Command(QStringLiteral("消去選択"), [](TFlashWrRXCont& c) { return c.SelErase(); });
}

void CommandMenu::MnBlockEraseClick() {
    // Erases only the block numbered BootFrame::kEraseEndBlock.
    Command(QStringLiteral("ブロック消去"),
            [](TFlashWrRXCont& c) { return c.EraseBlock(BootFrame::kEraseEndBlock); });
}

void CommandMenu::MnMemReadClick() {
    // Read at click time and captured by value, so the value in force when the item was chosen is
    // the one used.
    const int altCode = m_form->ProgModeSw;
    Command(QStringLiteral("メモリリード"), [altCode](TFlashWrRXCont& c) {
        int len = 0;
        // The length of the data read is discarded; only success or failure is logged.
        return c.ReadMemory(BootFrame::kUserArea, kTestReadAddress, kTestReadSize, len, altCode);
    });
}

void CommandMenu::MnUserBootBlankCheckClick() {
    Command(QStringLiteral("ユーザブート領域ブランクチェック"),
            [](TFlashWrRXCont& c) { return c.BlankUserBoot(); });
}

void CommandMenu::MnUserAreaBlankCheckClick() {
    Command(QStringLiteral("ユーザ領域ブランクチェック"),
            [](TFlashWrRXCont& c) { return c.BlankUserArea(); });
}

void CommandMenu::MnReadLockBitStatusClick() {
    // Written out rather than through Command because the status byte must be decoded into lines.
    m_form->WithController([this](TFlashWrRXCont& cont) {
        quint8 status = 0;
        // Reads the lock bit at the same fixed address that MnProgLockBitClick programs.
        const int ok = cont.ReadLockBit(kTestLockBitAddress, status);
        LogResult(ok, QStringLiteral("リードロックビットステータス"),
                  ok ? BootDecode::LockBitStatus(status) : QStringList());
    });
}

void CommandMenu::MnProgLockBitClick() {
    // Programs the lock bit at kTestLockBitAddress, the address MnReadLockBitStatusClick reads.
    Command(QStringLiteral("ロックビットプログラム"),
            [](TFlashWrRXCont& c) { return c.ProgLockBit(kTestLockBitAddress); });
}

void CommandMenu::MnEnLockBitClick() {
    Command(QStringLiteral("ロックビット有効"), [](TFlashWrRXCont& c) { return c.EnableLockBit(); });
}

void CommandMenu::MnDisaLockBitClick() {
    Command(QStringLiteral("ロックビット無効"), [](TFlashWrRXCont& c) { return c.DisableLockBit(); });
}

// ---------------------------------------------------------------- items without an action

void CommandMenu::MnBitRateClick() {}
// Triggering these items does nothing and logs nothing; MnBitRate, the first step of the command
// check, is one of them.
void CommandMenu::MnReadStsClick() {}
void CommandMenu::MnVer1Click() {}
void CommandMenu::MnEraseClick() {}
void CommandMenu::MnClrStsClick() {}
void CommandMenu::MnSetProgModeClick() {}
void CommandMenu::MnSetReStartClick() {}
void CommandMenu::MnCRC1Click() {}

// ---------------------------------------------------------------- command check

void CommandMenu::MnCmdCheckClick() {
    // Each step runs whatever the one before returned.
    for (QAction* step : {MnBitRate, MnSupportDevice, MnDeviceSelect, MnClockInfo, MnSelectClockMode,
                          MnTeibaiInfo, MnGetClockInfo, MnSelectBitRate, MnBootAreaInfo, MnUserAreaInfo,
                          MnDataAreaChk, MnDataAreaInfo, MnEraseBlockInfo, MnWriteSizeinfo, MnEraseStatusSet})
        step->trigger();
}
