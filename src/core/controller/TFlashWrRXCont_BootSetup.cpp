// Boot-mode set-up: bit-rate matching, device, clock and bit-rate selection, ID code.

#include <QLocale>

#include "controller/TFlashWrRXCont.h"
#include "platform/Ticks.h"
#include "proto/BootFrame.h"

// The ID codes are deployment data and come from the build (VQ7_IDCODE1/2).
static_assert(sizeof(VQ7_IDCODE1) == 17 && sizeof(VQ7_IDCODE2) == 17, "ID codes are 16 characters");
// clang-format off
#define VQ7_ID_BYTES(s)                                                                           \
    {quint8(s[0]),  quint8(s[1]),  quint8(s[2]),  quint8(s[3]),  quint8(s[4]),  quint8(s[5]),     \
     quint8(s[6]),  quint8(s[7]),  quint8(s[8]),  quint8(s[9]),  quint8(s[10]), quint8(s[11]),    \
     quint8(s[12]), quint8(s[13]), quint8(s[14]), quint8(s[15])}
// clang-format on
const quint8 TFlashWrRXCont::IDCode1[16] = VQ7_ID_BYTES(VQ7_IDCODE1);
const quint8 TFlashWrRXCont::IDCode2[16] = VQ7_ID_BYTES(VQ7_IDCODE2);
#undef VQ7_ID_BYTES

namespace {
constexpr int kConfirmTimeoutMs = 1000;

// "#,##0.00"
QString FormatFreq(float mhz) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(double(mhz), 'f', 2);
}
}  // namespace

int TFlashWrRXCont::BootSetup() {
    if (!SyncBitRate()) {
        AddLog(QStringLiteral("NG: ビットレート合わせ込み"), 0);
        return 0;
    }
    return BootSetupFrom(BootFrame::kStatusWaitDevice);
}

int TFlashWrRXCont::BootSetupFrom(quint8 state) {
    int ok = 1;
    if (state == BootFrame::kStatusWaitDevice) {
        ok = SelectDevice(DeviceCode);
        if (!ok)
            AddLog(QStringLiteral("NG: デバイス選択"), 0);
    }
    if (ok && CPUType != kCpuRX231 && state <= BootFrame::kStatusWaitClock) {
        int len = 0;
        ok = InqClockMode(RespBuf, len);
        if (ok) {
            // The first mode the MCU offers, right after the response code and the size.
            ok = SelectClockMode(RespBuf[BootFrame::kShortHeader]);
            if (!ok)
                AddLog(QStringLiteral("NG: クロックモード選択"), 0);
        }
    }
    if (!ok)
        return 0;

    const quint16 bitRate100 = BootFrame::BitRate100(MCUPara.Speed);
    const quint16 freq100 = BootFrame::Freq100(MCUPara.Freq);
    int result;
    if (CPUType == kCpuRX231) {
        // The RX231 takes no input frequency and fixed ratios; the copy keeps them for later runs.
        MCUPara.Teibai1 = 2;
        MCUPara.Teibai2 = 1;
        result = SelectBitRate(bitRate100, 0, MCUPara.Teibai1, MCUPara.Teibai2);
    } else {
        result = SelectBitRate(bitRate100, freq100, MCUPara.Teibai1, MCUPara.Teibai2);
    }
    AddLog(QStringLiteral("SPEED :") + QString::number(int(bitRate100) * 100), 0);
    AddLog(QStringLiteral("FREQ :") + FormatFreq(MCUPara.Freq) + QStringLiteral("MHz"), 0);
    AddLog(QStringLiteral("逓倍比１ :") + QString::number(MCUPara.Teibai1), 0);
    AddLog(QStringLiteral("逓倍比２ :") + QString::number(MCUPara.Teibai2), 0);
    if (!result)
        AddLog(QStringLiteral("NG: 新ビットレート選択"), 1);
    return result;
}

int TFlashWrRXCont::SelectBitRate(quint16 bitRate100, quint16 freq100, quint8 ratio1, quint8 ratio2) {
    RxFlush();
    SendData(BootFrame::SelectBitRate(bitRate100, freq100, ratio1, ratio2));
    const int ack = WaitRxByte(BootFrame::kAck, kConfirmTimeoutMs);
    // Gives the MCU time to switch its UART before the device server follows.
    Ticks::SleepMs(BitRatePauseMs);
    if (!ack)
        return 0;
    // The device server follows the MCU to the rate asked for; a rate it has no speed for gets
    // 115,200 bit/s, where the MCU then cannot be heard.
    const int code = XPortSpeedCodeOf(int(bitRate100) * 100);
    ChangeLinkSpeed(code >= 0 ? code : kSpeed115200);
    OpenLink();
    // Confirmation at the new speed; a missing answer shows in the next command.
    BootSimpleCmd(BootFrame::kAck, BootFrame::kAck);
    return 1;
}

int TFlashWrRXCont::IDCodeCheck(int progMode) {
    quint8 status = 0;
    int ok = EnterProgErase(status);
    if (ok && status == BootFrame::kIdCodeRequired)
        ok = TryIDCodes(progMode, status);
    if (!ok)
        AddLog(QStringLiteral("NG: ID コードチェック"), 0);
    return ok;
}

int TFlashWrRXCont::TryIDCodes(int first, quint8 status) {
    int r = TryIDCode(first, status);
    if (!r)
        r = TryIDCode(!first, status);
    return r;
}

int TFlashWrRXCont::TryIDCode(int first, quint8 status) {
    if (status != BootFrame::kIdCodeRequired)
        return 1;
    quint8 id[BootFrame::kIdCodeSize];
    memcpy(id, first ? IDCode1 : IDCode2, sizeof id);
    return CheckIDCode(id);
}
