#pragma once

#include <QString>
#include <QtGlobal>

// A name that one process at a time may hold, across every user of the machine, and that the
// system frees the moment its holder ends, however it ends: nothing is left behind that could
// refuse a later holder. On Linux it is a Unix socket in the abstract namespace, which belongs to
// the network namespace as a port does; on Windows a named mutex in the Global\ namespace, with the
// holder's process id published beside it for the ones it refuses.
namespace Platform {

class NamedGuard {
  public:
    enum class Result {
        Taken,
        Held,         // another process holds it
        Unavailable,  // the system could not make it (no sockets left, ...): nobody is known to hold it
    };

    explicit NamedGuard(const QString& name);
    ~NamedGuard();  // lets go
    NamedGuard(const NamedGuard&) = delete;
    NamedGuard& operator=(const NamedGuard&) = delete;

    Result Take();
    void Release();
    bool IsHeld() const;
    // Lets go of what refused processes left when they asked who holds it (Linux: connections
    // waiting to be accepted, which would otherwise fill the queue and leave later ones unanswered).
    void Tidy();

    // Who holds `name`, as the system tells: "vq7update-cli, PID 1234". Empty when nobody does or
    // the system does not say.
    static QString Holder(const QString& name);

  private:
    QString m_name;
    qintptr m_handle = -1;
    qintptr m_info = -1;  // Windows: the published holder's process id
};

}  // namespace Platform
