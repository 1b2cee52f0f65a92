// R/W application commands, the search over the serial speeds and the start-up check.
// (Placeholder bodies: being written.)

#include "controller/TFlashWrRXCont.h"

int TFlashWrRXCont::CheckRW() { return 0; }
int TFlashWrRXCont::FindRW(int, int) { return 0; }
int TFlashWrRXCont::ProbeRW() { return 0; }
int TFlashWrRXCont::DousaModeSet(int, quint8, quint8, quint8, quint16) { return 0; }
int TFlashWrRXCont::ReadRomVersion(int) { return 0; }
int TFlashWrRXCont::ReadModelName(int) { return 0; }
int TFlashWrRXCont::CheckModelName(int) { return 0; }
void TFlashWrRXCont::CheckRWModule() {}
int TFlashWrRXCont::SetProgMode() { return 1; }
