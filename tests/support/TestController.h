#pragma once

#include "TestUi.h"
#include "controller/LogMemo.h"
#include "controller/TFlashWrRXCont.h"

// The fixed pauses of tests: the program's own are for the real device server and MCU, which the
// simulator does not need.
inline constexpr int kTestPauseMs = 2;

// A controller as tests use it: its log lines in `memo`, its UI calls in `ui`, its fixed pauses
// short. The display switches are the constructor's (debug off, TX and RX dumps on) until a test
// sets them.
struct TestController {
    explicit TestController(const tagMCUPara& settings = {}) : cont(nullptr, &memo, settings, &ui) {
        cont.ShortenPauses(kTestPauseMs);
    }

    StringListMemo memo;
    TestUi ui;
    TFlashWrRXCont cont;
};
