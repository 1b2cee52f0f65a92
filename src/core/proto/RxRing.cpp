#include "proto/RxRing.h"

int RxRing::Write(const quint8* data, int count) {
    // One slot stays free so that a full ring is not mistaken for an empty one.
    const int room = kSize - 1 - Count();
    const int n = qBound(0, count, room);
    for (int i = 0; i < n; ++i) {
        m_buf[size_t(m_writePos)] = data[i];
        m_writePos = (m_writePos + 1) % kSize;
    }
    return n;
}

int RxRing::Count() const {
    if (m_writePos >= m_readPos) return m_writePos - m_readPos;
    return kSize - m_readPos + m_writePos;
}

quint8 RxRing::Take() {
    const quint8 b = m_buf[size_t(m_readPos)];
    m_readPos = (m_readPos + 1) % kSize;
    return b;
}

quint8 RxRing::Peek(int offset) const { return m_buf[size_t((m_readPos + offset) % kSize)]; }

void RxRing::Flush() {
    // Taking the unread bytes one by one would only move the read position; the result is the same.
    Reset();
}

void RxRing::SetPositions(int readPos, int writePos) {
    m_readPos = ((readPos % kSize) + kSize) % kSize;
    m_writePos = ((writePos % kSize) + kSize) % kSize;
}
