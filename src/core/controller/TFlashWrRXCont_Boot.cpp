// Boot-mode commands: one frame out, one answer back.

#include "controller/TFlashWrRXCont.h"
#include "proto/BootFrame.h"

quint8 TFlashWrRXCont::BootSum(const quint8* bytes, int count) { return BootFrame::Sum(bytes, count); }
