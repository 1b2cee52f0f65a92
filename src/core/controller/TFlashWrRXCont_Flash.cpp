// Erase, program and verify the user area; restart.
// (Placeholder bodies: being written.)

#include "controller/TFlashWrRXCont.h"

int TFlashWrRXCont::EraseUserArea(int) { return 0; }
int TFlashWrRXCont::ProgramUserArea(const AddrText&, int) { return 0; }
int TFlashWrRXCont::VerifyUserArea(const AddrText&, int) { return 0; }
int TFlashWrRXCont::PageNotBlank(const quint8* data, int count) {
    for (int i = 0; i < count; ++i)
        if (data[i] != 0xFF) return 1;
    return 0;
}
int TFlashWrRXCont::PageCount(int) const { return 0; }
