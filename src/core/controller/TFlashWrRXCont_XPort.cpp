// The device server's serial speed, rewritten over its UDP configuration port.
// (Placeholder bodies: being written.)

#include "controller/TFlashWrRXCont.h"

int TFlashWrRXCont::SetXPortSpeed(int, const QString&) { return 0; }
void TFlashWrRXCont::ChangeLinkSpeed(int) { CloseLink(); }
