/*
 * Takes an exclusive lock on a file kept only for locking, by retrying a non-blocking try every
 * few milliseconds until a deadline. Open, TryLock and Close hide the handle type: a Windows
 * HANDLE or a POSIX descriptor both fit in qintptr, with -1 for none. Lock keeps the handle only
 * once the lock is had; Unlock and the destructor close it, which lets the lock go.
 */
#include "platform/FileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDir>

#include <string>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {
// Holders keep the lock for a few writes; waiting is a short sleep between tries.
constexpr int kRetryMs = 2;

#ifdef Q_OS_WIN
qintptr Open(const QString& path, QString* error) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // All three share modes let other processes open the same lock file at once; OPEN_ALWAYS makes
    // the file when it is absent.
    HANDLE h = ::CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = QStringLiteral("cannot open %1 (error %2)").arg(path).arg(::GetLastError());
        return -1;
    }
    return qintptr(h);
}
bool TryLock(qintptr handle) {
    OVERLAPPED whole = {};
    // Locks the single byte at offset 0, the same range Close unlocks; FAIL_IMMEDIATELY makes this
    // a try, so the waiting happens in Lock's loop.
    return ::LockFileEx(HANDLE(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole);
}
void Close(qintptr handle) {
    OVERLAPPED whole = {};
    ::UnlockFileEx(HANDLE(handle), 0, 1, 0, &whole);
    ::CloseHandle(HANDLE(handle));
}
#else
qintptr Open(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}
bool TryLock(qintptr handle) {
    return ::flock(int(handle), LOCK_EX | LOCK_NB) == 0;
}
void Close(qintptr handle) {
    ::close(int(handle));  // lets the lock go
}
#endif
}  // namespace

FileLock::FileLock(const QString& path) : m_path(path) {}

FileLock::~FileLock() {
    Unlock();
}

bool FileLock::Lock(int timeoutMs) {
    if (IsLocked())
        return true;
    m_error.clear();
    const qintptr handle = Open(m_path, &m_error);
    if (handle == -1)
        return false;
    // With a timeout of 0 there is exactly one try before the deadline counts as passed.
    const QDeadlineTimer deadline(timeoutMs);
    while (!TryLock(handle)) {
        if (deadline.hasExpired()) {
            Close(handle);
            m_error =
                QStringLiteral("%1 stayed locked by another program for %2 ms").arg(m_path).arg(timeoutMs);
            return false;
        }
        QThread::msleep(kRetryMs);
    }
    // Stored only after the lock is had, so IsLocked() means held and not merely opened.
    m_handle = handle;
    return true;
}

void FileLock::Unlock() {
    if (m_handle != -1)
        Close(m_handle);
    m_handle = -1;
}
