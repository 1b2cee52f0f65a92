#pragma once

#include "TestUi.h"
#include "controller/LogMemo.h"
#include "controller/TFlashWrRXCont.h"

// A controller as tests use it: its log lines in `memo`, its UI calls in `ui`. The display switches
// are the constructor's (debug off, TX and RX dumps on) until a test sets them.
struct TestController {
    explicit TestController(const tagMCUPara& settings = {}) : cont(nullptr, &memo, settings, &ui) {}

    StringListMemo memo;
    TestUi ui;
    TFlashWrRXCont cont;
};
