#pragma once

#include <QString>
#include <QtGlobal>

// One copy of this tool per machine and network on the device servers' UDP configuration port
// (XPortFrames::Port()): whoever changes device servers' speeds holds this for as long as it may
// (a whole run of the command line, a window that may update), so a second copy is refused before
// it touches anything, rather than failing somewhere in the middle of the first copy's run. The
// system frees it when its holder ends, whatever the user, the temporary folder or the way the
// holder ended. Within one process any number of holders share it (every speed change takes it
// too, beside the run's hold). Any thread.
class ConfigurationPortGuard {
  public:
    ConfigurationPortGuard() = default;
    ~ConfigurationPortGuard();  // lets go
    ConfigurationPortGuard(const ConfigurationPortGuard&) = delete;
    ConfigurationPortGuard& operator=(const ConfigurationPortGuard&) = delete;

    // Takes the guard of the current port without waiting; true also when this process holds it
    // already. False when another process holds it (Holder() then says which, where the system
    // tells). Where the system cannot make a guard at all, the port's bind is left to keep copies
    // apart, and this returns true.
    bool Acquire();
    void Release();
    bool IsHeld() const { return m_port != 0; }

    // The other process that holds the guard of `port`: "vq7update-cli, PID 1234", or "PID 1234"
    // where its name cannot be read; empty when no other process holds it (this one may) or the
    // system does not tell.
    static QString Holder(quint16 port);
    static QString Holder();  // of the current port
    // What keeps this process from `port`, for a refusal to name: the other copy that holds the
    // guard, or else the program that has the port bound (Platform::UdpPortOwner); empty when the
    // system does not tell.
    static QString PortHolder(quint16 port);

  private:
    quint16 m_port = 0;  // held for this port; 0: not held
};
