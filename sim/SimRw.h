#pragma once

#include <QString>

#include "SimBootProgram.h"
#include "SimFlash.h"
#include "SimRwApplication.h"
#include "SimUart.h"

// The R/W behind the device server's serial port: its application, the MCU's boot program and the
// flash they share. The application's program-mode request hands the line to the boot program;
// the boot program's restart hands it back.
//
// Like the MCU, it starts its application only when the last programming of the flash was
// completed: after a power cycle, and after a restart, a device whose update was cut short comes
// up in its boot program.
class SimRw : public SimUartDevice {
  public:
    enum class Mode { Application, Boot };

    SimRw(const SimAppOptions& appOptions, const SimBootOptions& bootOptions, SimUartOutput* out);

    int UartBitRate() const override;
    void OnByte(quint8 byte, int lineBitRate) override;

    Mode CurrentMode() const { return m_mode; }
    SimRwApplication& Application() { return m_app; }
    SimBootProgram& Boot() { return m_boot; }
    SimFlash& Flash() { return m_flash; }

    // The program-mode request's effect, without the request (tests that start in boot mode).
    void EnterBoot();
    // Power off and on: the application, unless the flash says its programming did not complete.
    void PowerCycle();
    // The application's and the boot program's faults off (a repaired device for a recovery run).
    void ClearFaults();
    // The flash content, its completion flag and the R/W's own settings (the application's bit rate
    // and ROM version), which a file carries from format 2 on and then override the options.
    // Loading does not power-cycle by itself.
    bool LoadFlash(const QString& path);
    bool SaveFlash(const QString& path) const;

  private:
    void StartApplication();

    SimBootOptions m_bootOptions;
    SimFlash m_flash;
    SimRwApplication m_app;
    SimBootProgram m_boot;
    Mode m_mode = Mode::Application;
};
