// Boot-mode commands: one frame out, one answer back.

#include "controller/TFlashWrRXCont.h"
#include "proto/BootFrame.h"
#include "proto/HexText.h"

namespace {
// The wait for one boot-mode answer; every command in this file except the memory read uses it.
constexpr int kBootTimeoutMs = 1000;
constexpr int kReadMemoryTimeoutMs = 3000;  // 256 bytes and more come back at the serial speed

// Every inquiry is answered under its own code plus 0x10.
int Inquire(TFlashWrRXCont& cont, quint8 code, quint8* buf, int& outLen) {
    // Flush, send and wait are BootInquiry's; this only derives, from the command, the answer code
    // to wait for.
    return cont.BootInquiry(code, BootFrame::ResponseCode(code), buf, outLen);
}
}  // namespace

quint8 TFlashWrRXCont::BootSum(const quint8* bytes, int count) {
    return BootFrame::Sum(bytes, count);
}

int TFlashWrRXCont::BootSimpleCmd(quint8 code, quint8 ack) {
    // Drops bytes left from an earlier exchange before sending, so the wait can match only the
    // answer to this code.
    RxFlush();
    SendData(&code, 1);
    return WaitRxByte(ack, kBootTimeoutMs);
}

int TFlashWrRXCont::BootInquiry(quint8 code, quint8 respCode, quint8* buf, int& outLen) {
    RxFlush();
    SendData(&code, 1);
    // The answer is a frame led by respCode, copied whole into buf; callers size buf for the
    // longest frame.
    return WaitRxFrame(respCode, kBootTimeoutMs, outLen, buf);
}

int TFlashWrRXCont::WaitLockBitStatus(int timeoutMs, quint8& outStatus) {
    // Both reads below run against this one start, so a slow status byte leaves less time for the
    // error code.
    WatchStart();
    if (!PollUntil(timeoutMs, [&] { return RxCount() >= 1; }))
        return 0;
    outStatus = RxByte();
    // Any status other than the lock-bit error byte counts as an answer and returns 1, with that
    // status in outStatus.
    if (outStatus != BootFrame::kLockBitError)
        return 1;
    // The error code follows 0xF1; same stopwatch.
    if (!PollUntil(timeoutMs, [&] { return RxCount() >= 1; }))
        return 0;
    // On error, outStatus ends up holding the error code rather than the error byte, and the
    // result is 0 either way.
    outStatus = RxByte();
    AddLog(QStringLiteral("エラーコード: ") + Hex2(outStatus), 0);
    return 0;
}

int TFlashWrRXCont::SelectDevice(const char* code4) {
    RxFlush();
    SendData(BootFrame::SelectDevice(code4));
    // The RX231 acknowledges device selection with its own byte; every other CPU type uses the
    // common acknowledgement.
    const quint8 ack = CPUType == kCpuRX231 ? BootFrame::kSelectDeviceAckRx231 : BootFrame::kAck;
    return WaitRxByte(ack, kBootTimeoutMs);
}

int TFlashWrRXCont::SelectClockMode(quint8 mode) {
    RxFlush();
    SendData(BootFrame::SelectClockMode(mode));
    return WaitRxByte(BootFrame::kAck, kBootTimeoutMs);
}

int TFlashWrRXCont::EnterProgErase(quint8& outStatus) {
    // Cleared first, so a timeout leaves 0 in outStatus rather than an earlier call's status.
    outStatus = 0;
    RxFlush();
    const quint8 code = BootFrame::kEnterProgErase;
    SendData(&code, 1);
    // Waits for a byte of any value: the answer is a status, checked below, not a fixed
    // acknowledgement.
    if (!WaitRxCount(kBootTimeoutMs, 1))
        return 0;
    outStatus = RxByte();
    const quint8 ready = CPUType == kCpuRX231 ? BootFrame::kProgEraseReadyRx231 : BootFrame::kProgEraseReady;
    // Succeeds on an ID-code request or on this CPU type's ready byte; IDCodeCheck sends ID codes
    // only in the first case.
    return outStatus == BootFrame::kIdCodeRequired || outStatus == ready;
}

int TFlashWrRXCont::CheckIDCode(const quint8* id16) {
    RxFlush();
    SendData(BootFrame::CheckIDCode(id16));
    // The reverse of SelectDevice: here the RX231 takes the common acknowledgement and the other
    // CPU types a dedicated one.
    const quint8 ack = CPUType == kCpuRX231 ? BootFrame::kAck : BootFrame::kIdCodeAck;
    return WaitRxByte(ack, kBootTimeoutMs);
}

int TFlashWrRXCont::Program256(quint32 address, const quint8* data) {
    RxFlush();
    // ProgramUserArea also calls this with BootFrame::kEndAddress and null data to end the
    // programming sequence.
    SendData(BootFrame::Program256(address, data));
    return WaitRxByte(BootFrame::kAck, kBootTimeoutMs);
}

int TFlashWrRXCont::EraseBlock(quint8 blockNo) {
    RxFlush();
    SendData(BootFrame::EraseBlock(blockNo));
    return WaitRxByte(BootFrame::kAck, kBootTimeoutMs);
}

int TFlashWrRXCont::EraseBlockAt(quint32 address) {
    RxFlush();
    SendData(BootFrame::EraseBlockAt(address));
    return WaitRxByte(BootFrame::kAck, kBootTimeoutMs);
}

int TFlashWrRXCont::ReadMemory(quint8 area, quint32 address, quint32 size, int& outLen, int altCode) {
    RxFlush();
    SendData(BootFrame::ReadMemory(area, address, size, altCode != 0));
    // The answer lands in RespBuf, where VerifyUserArea compares the data after the long header;
    // altCode is its progMode.
    return WaitRxLongFrame(BootFrame::kReadMemory, kReadMemoryTimeoutMs, outLen);
}

int TFlashWrRXCont::ReadLockBit(quint32 address, quint8& outStatus) {
    RxFlush();
    SendData(BootFrame::ReadLockBit(address));
    // The answer is a status byte, or the error byte followed by an error code, so this needs more
    // than a plain acknowledgement wait.
    return WaitLockBitStatus(kBootTimeoutMs, outStatus);
}

int TFlashWrRXCont::ProgLockBit(quint32 address) {
    RxFlush();
    SendData(BootFrame::ProgLockBit(address));
    return WaitRxByte(BootFrame::kAck, kBootTimeoutMs);
}

// ------------------------------------------------------------------ inquiries
int TFlashWrRXCont::InqSupportDevice(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqSupportDevice, buf, outLen);
}
int TFlashWrRXCont::InqClockMode(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqClockMode, buf, outLen);
}
int TFlashWrRXCont::InqMulRatio(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqMulRatio, buf, outLen);
}
int TFlashWrRXCont::InqOpFreq(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqOpFreq, buf, outLen);
}
int TFlashWrRXCont::InqUserBootArea(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqUserBootArea, buf, outLen);
}
int TFlashWrRXCont::InqUserArea(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqUserArea, buf, outLen);
}
int TFlashWrRXCont::InqProgSize(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqProgSize, buf, outLen);
}
int TFlashWrRXCont::InqDataArea(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqDataArea, buf, outLen);
}
int TFlashWrRXCont::InqDataAreaInfo(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqDataAreaInfo, buf, outLen);
}
int TFlashWrRXCont::SumUserBoot(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kSumUserBoot, buf, outLen);
}
int TFlashWrRXCont::SumUserArea(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kSumUserArea, buf, outLen);
}
int TFlashWrRXCont::InqBootStatus(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kInqBootStatus, buf, outLen);
}
int TFlashWrRXCont::SumDataArea(quint8* buf, int& outLen) {
    return Inquire(*this, BootFrame::kSumDataArea, buf, outLen);
}

// ------------------------------------------------------------------ single-byte commands
int TFlashWrRXCont::SelUserBootProg() {
    // Each single-byte command flushes, sends its code and waits for the common acknowledgement
    // through BootSimpleCmd.
    return BootSimpleCmd(BootFrame::kSelUserBootProg, BootFrame::kAck);
}
int TFlashWrRXCont::SelUserProg() {
    return BootSimpleCmd(BootFrame::kSelUserProg, BootFrame::kAck);
}
int TFlashWrRXCont::SelErase() {
    return BootSimpleCmd(BootFrame::kSelErase, BootFrame::kAck);
}
int TFlashWrRXCont::BlankUserBoot() {
    return BootSimpleCmd(BootFrame::kBlankUserBoot, BootFrame::kAck);
}
int TFlashWrRXCont::BlankUserArea() {
    // EraseUserArea takes an acknowledgement here as a blank user area and skips the erase
    // altogether.
    return BootSimpleCmd(BootFrame::kBlankUserArea, BootFrame::kAck);
}
int TFlashWrRXCont::DisableLockBit() {
    return BootSimpleCmd(BootFrame::kDisableLockBit, BootFrame::kAck);
}
int TFlashWrRXCont::EnableLockBit() {
    return BootSimpleCmd(BootFrame::kEnableLockBit, BootFrame::kAck);
}
