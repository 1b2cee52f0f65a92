#include "platform/NamedGuard.h"

#include <QFile>
#include <QFileInfo>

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

QString Described(qint64 pid, const QString& program) {
    return program.isEmpty() ? QStringLiteral("PID %1").arg(pid)
                             : QStringLiteral("%1, PID %2").arg(program).arg(pid);
}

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

QString ProgramOf(DWORD pid) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    const bool ok = ::QueryFullProcessImageNameW(process, 0, path, &size);
    ::CloseHandle(process);
    return ok ? QFileInfo(QString::fromWCharArray(path, int(size))).fileName() : QString();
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

QString ProgramOf(pid_t pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray first = cmdline.read(4096).split('\0').value(0);
        if (!first.isEmpty())
            return QFileInfo(QFile::decodeName(first)).fileName();
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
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
    return pid == 0 ? QString() : Described(pid, ProgramOf(pid));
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
    return told ? Described(peer.pid, ProgramOf(peer.pid)) : QString();
}

#endif

}  // namespace Platform
