#include "SimRw.h"

SimRw::SimRw(const SimAppOptions& appOptions, const SimBootOptions& bootOptions, SimUartOutput* out)
    : m_bootOptions(bootOptions),
      m_app(appOptions, out, [this] { EnterBoot(); }),
      m_boot(bootOptions, m_flash, out, [this] {
          // The restart answers first; the application then comes up with the new firmware.
          if (!m_bootOptions.newRomVersion.isEmpty())
              m_app.SetRomVersion(m_bootOptions.newRomVersion);
          if (m_bootOptions.appBitRateAfterRestart > 0)
              m_app.SetBitRate(m_bootOptions.appBitRateAfterRestart);
          if (m_boot.Options().noVersionAfterRestart)
              m_app.SetSilent(true);
          PowerCycle();
      }) {
    // Only the R/W loses power: its settings stay, and its incomplete flash brings up the boot program.
    m_boot.SetPowerCutHandler([this] { PowerCycle(); });
    PowerCycle();
}

int SimRw::UartBitRate() const {
    return m_mode == Mode::Boot ? m_boot.UartBitRate() : m_app.UartBitRate();
}

void SimRw::OnByte(quint8 byte, int lineBitRate) {
    if (m_mode == Mode::Boot) {
        m_boot.OnByte(byte, lineBitRate);
        return;
    }
    // The application's UART hears only frames at its own speed; anything else is line noise
    // that already arrived garbled.
    m_app.OnByte(byte);
}

void SimRw::EnterBoot() {
    m_mode = Mode::Boot;
    m_boot.Reset();
}

void SimRw::StartApplication() {
    m_mode = Mode::Application;
    m_app.Reset();
}

void SimRw::PowerCycle() {
    if (m_flash.ProgramComplete())
        StartApplication();
    else
        EnterBoot();
}

bool SimRw::LoadFlash(const QString& path) {
    SimRwSettings settings{m_app.UartBitRate(), m_app.RomVersion()};
    if (!m_flash.Load(path, settings))
        return false;
    m_app.SetBitRate(settings.appBitRate);
    m_app.SetRomVersion(settings.romVersion);
    return true;
}

bool SimRw::SaveFlash(const QString& path) const {
    return m_flash.Save(path, {m_app.UartBitRate(), m_app.RomVersion()});
}

void SimRw::ClearFaults() {
    m_app.ClearFaults();
    m_boot.ClearFaults();
}
