// Finding a boot program that an update cut off left waiting: the probe after a failed search and
// the re-attachment in a re-write.

#include "controller/TFlashWrRXCont.h"
#include "platform/Ticks.h"
#include "proto/BootFrame.h"

namespace {
// A cut may leave the boot program erasing a block: it is asked again until it has done.
constexpr int kErasingPollMs = 100;
constexpr int kErasingPolls = 30;
// Answers to the filler stream for a few hundred ms at 19,200 bit/s; they have ended once nothing
// came for a while.
constexpr int kQuietMs = 80;
constexpr int kDrainMs = 3000;

// Where the boot program is looked for: at the matching speed (its set-up), at the speed it moves
// to with the new bit rate; then both again after completing a frame the cut left half-sent.
struct LocateStep {
    int speedCode;
    bool completeCutFrame;
};
constexpr LocateStep kLocateSteps[] = {
    {kSpeed19200, false}, {kSpeed115200, false}, {kSpeed115200, true}, {kSpeed19200, true}};
}  // namespace

int TFlashWrRXCont::ProbeBootProgram() {
    ChangeLinkSpeed(kSpeed19200);
    OpenLink();
    // An application takes 0x00 bytes for no command (its frames start with STX); a boot program
    // still matching echoes one, and takes the re-write's 0x00 bytes after it as a new start.
    const int found = IsLinkOpen() && (SyncZeroEcho() || LocateBootProgram() >= 0);
    AddLog(found ? QStringLiteral("OK: ブートプログラム応答") : QStringLiteral("NG: ブートプログラム応答"),
           0);
    CloseLink();
    return found;
}

int TFlashWrRXCont::AskBootState(bool completeCutFrame) {
    if (completeCutFrame) {
        // A frame the cut left half-sent takes the inquiry for its own bytes. A programming
        // frame's worth of inquiries completes any frame (refused for its checksum or size) and
        // then each is answered; those answers are let pass.
        SendData(QByteArray(BootFrame::kProgramFrameLen, char(BootFrame::kInqBootStatus)));
        DrainAnswers();
    }
    int len = 0;
    if (!InqBootStatus(RespBuf, len) || len < BootFrame::kShortHeader + 2)
        return -1;
    return RespBuf[BootFrame::kShortHeader];
}

void TFlashWrRXCont::DrainAnswers() {
    int seen = -1;
    quint32 lastByte = Ticks::Now();
    WatchStart();
    PollUntil(kDrainMs, [&] {
        if (RxCount() != seen) {
            seen = RxCount();
            lastByte = Ticks::Now();
        }
        return Ticks::Elapsed(lastByte, Ticks::Now(), kQuietMs);
    });
    RxFlush();
}

int TFlashWrRXCont::LocateBootProgram() {
    int speed = kSpeed19200;
    for (const LocateStep& step : kLocateSteps) {
        if (step.speedCode != speed) {
            ChangeLinkSpeed(step.speedCode);
            speed = step.speedCode;
        }
        if (!IsLinkOpen())
            OpenLink();
        int state = AskBootState(step.completeCutFrame);
        for (int i = 0; state == BootFrame::kStatusErasing && i < kErasingPolls; ++i) {
            Ticks::SleepMs(kErasingPollMs);
            state = AskBootState(false);
        }
        if (state >= 0) {
            AddLog(QStringLiteral("ブートプログラム状態 : %1").arg(state, 2, 16, QLatin1Char('0')).toUpper(),
                   0);
            return state;
        }
    }
    return -1;
}

TFlashWrRXCont::AttachResult TFlashWrRXCont::AttachBootProgram() {
    const int state = LocateBootProgram();
    switch (state) {
        case BootFrame::kStatusWaitDevice:
        case BootFrame::kStatusWaitClock:
        case BootFrame::kStatusWaitBitRate:
            // Cut off during its set-up, still at the matching speed: the set-up goes on.
            return BootSetupFrom(quint8(state)) ? kAttachSetUp : kAttachNone;
        case BootFrame::kStatusWaitTransition:
            // The confirmation at the new speed may not have come; refused if it had.
            BootSimpleCmd(BootFrame::kAck, BootFrame::kAck);
            return kAttachSetUp;
        case BootFrame::kStatusProgEraseWait:
            return kAttachProgErase;
        case BootFrame::kStatusWaitProgData:
            // Cut off while writing: the sequence is ended, the erase starts it again.
            return Program256(BootFrame::kEndAddress, nullptr) ? kAttachProgErase : kAttachNone;
        case BootFrame::kStatusWaitEraseBlock: {
            const int ended = CPUType == kCpuRX231 ? EraseBlockAt(BootFrame::kEndAddress)
                                                   : EraseBlock(BootFrame::kEraseEndBlock);
            return ended ? kAttachProgErase : kAttachNone;
        }
        default:
            return kAttachNone;
    }
}
