// Finding a boot program that an update cut off left waiting: the probe after a failed search and
// the re-attachment in a re-write.

#include "controller/TFlashWrRXCont.h"
#include "platform/Ticks.h"
#include "proto/BootFrame.h"

namespace {
// Boot program states, as its status inquiry answers them.
constexpr quint8 kStatusProgEraseWait = 0x3F;
constexpr quint8 kStatusWaitProgData = 0x4F;
constexpr quint8 kStatusWaitEraseBlock = 0x5F;
}  // namespace

int TFlashWrRXCont::ProbeBootProgram() {
    ChangeLinkSpeed(kSpeed19200);
    OpenLink();
    // An application takes 0x00 bytes for no command (its frames start with STX); a boot program
    // still matching echoes one, and takes the re-write's 0x00 bytes after it as a new start.
    const int found = IsLinkOpen() && SyncZeroEcho();
    AddLog(found ? QStringLiteral("OK: ブートプログラム応答") : QStringLiteral("NG: ブートプログラム応答"),
           0);
    CloseLink();
    return found;
}

int TFlashWrRXCont::AttachBootProgram(int resetWaitMs) {
    // Matching has just failed at 19,200 bit/s: first ask there, then at the speed the boot
    // program moves to with the new bit rate.
    for (const int code : {kSpeed19200, kSpeed115200}) {
        if (code != kSpeed19200) {
            ChangeLinkSpeed(code);
            OpenLink();
        }
        int len = 0;
        if (!InqBootStatus(RespBuf, len) || len < BootFrame::kShortHeader + 2)
            continue;
        const quint8 state = RespBuf[BootFrame::kShortHeader];
        AddLog(QStringLiteral("ブートプログラム状態 : %1").arg(state, 2, 16, QLatin1Char('0')).toUpper(), 0);
        switch (state) {
            case kStatusProgEraseWait:
                return 1;
            case kStatusWaitProgData:
                // Cut off while writing: the sequence is ended, the erase starts it again.
                return Program256(BootFrame::kEndAddress, nullptr);
            case kStatusWaitEraseBlock:
                return CPUType == kCpuRX231 ? EraseBlockAt(BootFrame::kEndAddress)
                                            : EraseBlock(BootFrame::kEraseEndBlock);
            default:
                // Somewhere in its set-up: a restart brings it back to matching (the flash is
                // incomplete, so the MCU stays in its boot program).
                BootRestart();
                Ticks::SleepMs(resetWaitMs);
                if (code != kSpeed19200) {
                    ChangeLinkSpeed(kSpeed19200);
                    OpenLink();
                }
                return BootSetup();
        }
    }
    return 0;
}
