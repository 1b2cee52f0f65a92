// Boot-mode set-up: bit-rate matching, device, clock and bit-rate selection, ID code.
// (Placeholder bodies: being written.)

#include "controller/TFlashWrRXCont.h"

const quint8 TFlashWrRXCont::IDCode1[16] = {};
const quint8 TFlashWrRXCont::IDCode2[16] = {};
int TFlashWrRXCont::BootSetup() { return 0; }
int TFlashWrRXCont::SelectBitRate(quint16, quint16, quint8, quint8) { return 0; }
int TFlashWrRXCont::IDCodeCheck(int) { return 0; }
int TFlashWrRXCont::TryIDCodes(int, quint8) { return 0; }
int TFlashWrRXCont::TryIDCode(int, quint8) { return 0; }
