#pragma once

#include <QByteArray>
#include <QString>

// The R/W's own settings, which it keeps in its memory beside the flash: they outlive a power loss,
// so the flash file carries them too.
struct SimRwSettings {
    int appBitRate = 19200;  // the application's serial speed
    QByteArray romVersion;   // the version the application reports
};

// The MCU's user area: RomStart..0xFFFFFFFF, erased to 0xFF.
class SimFlash {
  public:
    explicit SimFlash(quint32 romStart = 0xFFFC0000u);
    quint32 RomStart() const { return m_start; }
    QByteArray& Data() { return m_data; }
    const QByteArray& Data() const { return m_data; }
    // CRC-16/X-25 from RomStart through 0xFFFFBFFF, as the boot program's 0x9F answers it.
    quint16 Crc() const;
    // True once the last programming sequence was ended with its end frame.
    bool ProgramComplete() const { return m_programComplete; }
    void SetProgramComplete(bool complete) { m_programComplete = complete; }
    // Content, completion flag and the R/W's settings in a file, so a power-cycled device can be
    // simulated across runs. A file written before the settings were kept loads too and leaves
    // `settings` as it was.
    bool Save(const QString& path, const SimRwSettings& settings) const;
    bool Load(const QString& path, SimRwSettings& settings);

  private:
    quint32 m_start;
    QByteArray m_data;
    bool m_programComplete = true;
};
