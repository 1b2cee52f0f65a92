#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

#include "SimBootOptions.h"
#include "SimFlash.h"
#include "SimUart.h"

// The RX boot program behind the serial line once the application has entered program mode.
class SimBootProgram {
  public:
    SimBootProgram(const SimBootOptions& options, SimFlash& flash, SimUartOutput* out,
                   std::function<void()> restartToApplication);
    int UartBitRate() const;
    void OnByte(quint8 byte, int lineBitRate);
    void Reset();  // entered anew (program-mode request or power cycle)
    // What resets the device server (the server-reset fault); unset: the link just drops.
    void SetServerResetHandler(std::function<void()> reset);
    // What the R/W does when its power is cut (the power-cut fault); unset: the boot program alone
    // starts anew.
    void SetPowerCutHandler(std::function<void()> powerCut);
    // Every fault off again (a repaired device for a recovery run); the device itself stays.
    void ClearFaults();
    const SimBootOptions& Options() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> d;
};
