// Boot-mode commands: one frame out, one answer back.

#include "controller/TFlashWrRXCont.h"
#include "proto/BootFrame.h"

quint8 TFlashWrRXCont::BootSum(const quint8* bytes, int count) { return BootFrame::Sum(bytes, count); }
// (Placeholder bodies below: being written.)
int TFlashWrRXCont::BootSimpleCmd(quint8, quint8) { return 0; }
int TFlashWrRXCont::BootInquiry(quint8, quint8, quint8*, int&) { return 0; }
int TFlashWrRXCont::WaitLockBitStatus(int, quint8&) { return 0; }
int TFlashWrRXCont::SelectDevice(const char*) { return 0; }
int TFlashWrRXCont::SelectClockMode(quint8) { return 0; }
int TFlashWrRXCont::EnterProgErase(quint8&) { return 0; }
int TFlashWrRXCont::CheckIDCode(const quint8*) { return 0; }
int TFlashWrRXCont::Program256(quint32, const quint8*) { return 0; }
int TFlashWrRXCont::EraseBlock(quint8) { return 0; }
int TFlashWrRXCont::EraseBlockAt(quint32) { return 0; }
int TFlashWrRXCont::ReadMemory(quint8, quint32, quint32, int&, int) { return 0; }
int TFlashWrRXCont::ReadLockBit(quint32, quint8&) { return 0; }
int TFlashWrRXCont::ProgLockBit(quint32) { return 0; }
void TFlashWrRXCont::BootRestart() {}
int TFlashWrRXCont::InqSupportDevice(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqClockMode(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqMulRatio(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqOpFreq(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqUserBootArea(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqUserArea(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqProgSize(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqDataArea(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqDataAreaInfo(quint8*, int&) { return 0; }
int TFlashWrRXCont::SumUserBoot(quint8*, int&) { return 0; }
int TFlashWrRXCont::SumUserArea(quint8*, int&) { return 0; }
int TFlashWrRXCont::InqBootStatus(quint8*, int&) { return 0; }
int TFlashWrRXCont::SumDataArea(quint8*, int&) { return 0; }
int TFlashWrRXCont::SelUserBootProg() { return 0; }
int TFlashWrRXCont::SelUserProg() { return 0; }
int TFlashWrRXCont::SelErase() { return 0; }
int TFlashWrRXCont::BlankUserBoot() { return 0; }
int TFlashWrRXCont::BlankUserArea() { return 0; }
int TFlashWrRXCont::DisableLockBit() { return 0; }
int TFlashWrRXCont::EnableLockBit() { return 0; }
