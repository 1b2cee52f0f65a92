#include "platform/NamedGuard.h"

#include "platform/Platform.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#endif

namespace Platform {

namespace {

#ifdef Q_OS_WIN

std::wstring Wide(const QString& text) {
    return text.toStdWString();
}
// The mutex is seen by every session; what it cannot carry, the holder's id, sits beside it in
// the session's own namespace, which every user may create in.
std::wstring MutexName(const QString& name) {
    return Wide(QStringLiteral("Global\\") + name);
}
std::wstring InfoName(const QString& name) {
    return Wide(QStringLiteral("Local\\") + name + QStringLiteral(".holder"));
}

#else

socklen_t AbstractAddress(const QString& name, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace: no file, gone with its last socket.
    const QByteArray bytes = name.toUtf8().left(int(sizeof address->sun_path) - 1);
    std::memcpy(address->sun_path + 1, bytes.constData(), size_t(bytes.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
}

int NewSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

#endif

}  // namespace

NamedGuard::NamedGuard(const QString& name) : m_name(name) {}

NamedGuard::~NamedGuard() {
    Release();
}

bool NamedGuard::IsHeld() const {
    return m_handle != -1;
}

#ifdef Q_OS_WIN

NamedGuard::Result NamedGuard::Take() {
    if (IsHeld())
        return Result::Taken;
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName(m_name).c_str());
    if (!mutex)
        // Another user's: it exists, and this user may not open it.
        return ::GetLastError() == ERROR_ACCESS_DENIED ? Result::Held : Result::Unavailable;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return Result::Held;
    }
    m_handle = qintptr(mutex);
    HANDLE info = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                       InfoName(m_name).c_str());
    if (info) {
        if (void* view = ::MapViewOfFile(info, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
            *static_cast<DWORD*>(view) = ::GetCurrentProcessId();
            ::UnmapViewOfFile(view);
        }
        m_info = qintptr(info);
    }
    return Result::Taken;
}

void NamedGuard::Release() {
    if (m_info != -1)
        ::CloseHandle(HANDLE(m_info));
    if (m_handle != -1)
        ::CloseHandle(HANDLE(m_handle));
    m_info = m_handle = -1;
}

void NamedGuard::Tidy() {}

QString NamedGuard::Holder(const QString& name) {
    HANDLE info = ::OpenFileMappingW(FILE_MAP_READ, FALSE, InfoName(name).c_str());
    if (!info)
        return {};
    DWORD pid = 0;
    if (const void* view = ::MapViewOfFile(info, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
        pid = *static_cast<const DWORD*>(view);
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(info);
    return pid == 0 ? QString() : ProcessDescription(pid);
}

#else

NamedGuard::Result NamedGuard::Take() {
    if (IsHeld())
        return Result::Taken;
    const int fd = NewSocket();
    if (fd < 0)
        return Result::Unavailable;
    sockaddr_un address;
    const socklen_t length = AbstractAddress(m_name, &address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EADDRINUSE ? Result::Held : Result::Unavailable;
    }
    // Listening lets a refused process ask the system who holds the name (the peer of a
    // connection); nothing is ever accepted or read.
    ::listen(fd, 64);
    m_handle = fd;
    return Result::Taken;
}

void NamedGuard::Release() {
    if (m_handle != -1)
        ::close(int(m_handle));
    m_handle = -1;
}

void NamedGuard::Tidy() {
    if (m_handle == -1)
        return;
    // The socket does not block: this ends when none is waiting.
    for (int fd; (fd = ::accept4(int(m_handle), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(fd);
}

QString NamedGuard::Holder(const QString& name) {
    const int fd = NewSocket();
    if (fd < 0)
        return {};
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, &address);
    ucred peer = {};
    socklen_t size = sizeof peer;
    const bool told = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
    ::close(fd);
    return told ? ProcessDescription(peer.pid) : QString();
}

#endif

}  // namespace Platform
