#pragma once

#include <QString>
#include <QtGlobal>

// An exclusive lock between processes, and between threads, on a file kept only for it (flock on
// Linux, LockFileEx on Windows). The system frees it when its holder ends, however it ends; the
// file itself stays and means nothing, so one that is left over, empty or foreign refuses nobody.
class FileLock {
  public:
    explicit FileLock(const QString& path);
    ~FileLock();  // unlocks
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits for the lock up to `timeoutMs`, making the file if need be. False, with Error(), when
    // the file cannot be made or opened or the lock was not had in time.
    bool Lock(int timeoutMs);
    void Unlock();
    bool IsLocked() const { return m_handle != -1; }
    QString Error() const { return m_error; }

  private:
    QString m_path;
    qintptr m_handle = -1;
    QString m_error;
};
