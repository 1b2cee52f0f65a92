#include "xport/ConfigurationPortGuard.h"

#include <QMutex>

#include <map>
#include <memory>

#include "platform/NamedGuard.h"
#include "platform/Platform.h"
#include "proto/XPortFrames.h"

namespace {

QString GuardName(quint16 port) {
    return QStringLiteral("vq7update-udp-%1").arg(port);
}

// The system's guard of each port this process holds, with the number of holders sharing it.
struct Shared {
    std::unique_ptr<Platform::NamedGuard> guard;  // null: the system could not make one
    int holders = 0;
};

QMutex& RegistryMutex() {
    static QMutex mutex;
    return mutex;
}

std::map<quint16, Shared>& Registry() {
    static std::map<quint16, Shared> registry;
    return registry;
}

}  // namespace

ConfigurationPortGuard::~ConfigurationPortGuard() {
    Release();
}

bool ConfigurationPortGuard::Acquire() {
    if (IsHeld())
        return true;
    const quint16 port = XPortFrames::Port();
    const QMutexLocker lock(&RegistryMutex());
    Shared& shared = Registry()[port];
    if (shared.holders == 0) {
        auto guard = std::make_unique<Platform::NamedGuard>(GuardName(port));
        switch (guard->Take()) {
            case Platform::NamedGuard::Result::Taken:
                shared.guard = std::move(guard);
                break;
            case Platform::NamedGuard::Result::Held:
                Registry().erase(port);
                return false;
            case Platform::NamedGuard::Result::Unavailable:
                shared.guard.reset();
                break;
        }
    } else if (shared.guard) {
        shared.guard->Tidy();  // now and then, as speed changes come
    }
    ++shared.holders;
    m_port = port;
    return true;
}

void ConfigurationPortGuard::Release() {
    if (!IsHeld())
        return;
    const QMutexLocker lock(&RegistryMutex());
    const auto it = Registry().find(m_port);
    if (it != Registry().end() && --it->second.holders <= 0)
        Registry().erase(it);  // the system's guard goes with it
    m_port = 0;
}

QString ConfigurationPortGuard::Holder(quint16 port) {
    {
        const QMutexLocker lock(&RegistryMutex());
        if (Registry().count(port) != 0)
            return {};  // this process: whatever refused it, not the guard
    }
    return Platform::NamedGuard::Holder(GuardName(port));
}

QString ConfigurationPortGuard::Holder() {
    return Holder(XPortFrames::Port());
}

QString ConfigurationPortGuard::PortHolder(quint16 port) {
    const QString copy = Holder(port);
    return copy.isEmpty() ? Platform::UdpPortOwner(port) : copy;
}
