#pragma once

#include <QtGlobal>

#include <array>

// The 16,384-byte receive ring of the device link. Every send resets it, so an answer always
// starts at position 0; bytes beyond the free space are dropped, never written over unread ones.
class RxRing {
public:
    static constexpr int kSize = 16384;

    // Stores up to `count` bytes; returns how many were stored (the rest is dropped).
    int Write(const quint8* data, int count);
    int Count() const;
    quint8 Take();                 // the caller has checked Count() > 0
    quint8 Peek(int offset) const; // offset < Count()
    void Flush();                  // discard unread bytes, both positions to 0
    void Reset() { m_writePos = m_readPos = 0; }

    int WritePos() const { return m_writePos; }
    int ReadPos() const { return m_readPos; }
    void SetPositions(int readPos, int writePos);  // for tests that start near the end

private:
    std::array<quint8, kSize> m_buf{};
    int m_writePos = 0;  // RxWritePos
    int m_readPos = 0;   // RxReadPos
};
