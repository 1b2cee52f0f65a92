/*
 * Models the flash the boot program sees: numbered-block geometry and lookup, erasing a block's
 * share of the user area, page checks and programming, and reads, blank tests and byte sums over
 * either area. Area and Base choose the buffer and its start address from `userBoot`, so every
 * address is turned into an offset from that base. ProgramPage checks nothing itself and relies on
 * an earlier CheckPage of the same page.
 */
#include "SimBootFlash.h"

#include <algorithm>
#include <cstring>

#include "proto/BootFrame.h"

// Block map of the numbered blocks, from the top of the address space down:
//   0-7: 4 KiB (0xFFFFF000 .. 0xFFFF8000), 8-23: 8 KiB (0xFFFF6000 .. 0xFFFD8000),
//   24-29: 16 KiB (0xFFFD4000 .. 0xFFFC0000) -- 256 KiB in all.
// Blocks 0-3 are the top 16 KiB, which an update through program mode leaves alone.
bool SimBootFlash::NumberedBlock(int n, quint32& start, quint32& size) {
    if (n < 0 || n >= kBlockCount)
        return false;
    if (n < 8) {
        size = 0x1000;
        start = 0xFFFFF000u - quint32(n) * size;
    } else if (n < 24) {
        size = 0x2000;
        // Counts down from the 8 KiB blocks' top: n = 8 gives 0xFFFF8000 - 0x2000 = 0xFFFF6000.
        start = 0xFFFF8000u - quint32(n - 7) * size;
    } else {
        size = 0x4000;
        // n = 24 gives 0xFFFD8000 - 0x4000 = 0xFFFD4000; n = 29 gives 0xFFFC0000.
        start = 0xFFFD8000u - quint32(n - 23) * size;
    }
    return true;
}

bool SimBootFlash::InUserArea(quint32 address, quint32 size) const {
    // Compares against room left below kEnd instead of computing address + size, which wraps:
    // 0xFFFFFF00 with size 0x100 passes as 0xFF <= 0xFF.
    return address >= m_user.RomStart() && size > 0 && size - 1 <= kEnd - address;
}

int SimBootFlash::BlockOf(quint32 address) const {
    if (address < m_user.RomStart())
        return -1;
    if (!m_layout.numberedBlocks)
        return int((kEnd - address) / kType5BlockSize);
    for (int n = 0; n < kBlockCount; ++n) {
        quint32 start = 0, size = 0;
        NumberedBlock(n, start, size);
        if (address >= start && address - start < size)
            return n;
    }
    return -1;
}

void SimBootFlash::EraseBlock(int block, quint32 start, quint32 size) {
    m_locked.remove(block);
    // The last address, not the end, so the top block does not wrap to 0.
    const quint32 last = start + (size - 1);
    if (last < m_user.RomStart())
        return;
    // Only the part at or above RomStart is erased; the lock bit goes either way.
    const quint32 from = qMax(start, m_user.RomStart());
    std::memset(m_user.Data().data() + (from - m_user.RomStart()), 0xFF, size_t(last - from) + 1);
}

SimBootFlash::PageCheck SimBootFlash::CheckPage(bool userBoot, quint32 address, const quint8* data) const {
    const QByteArray& area = Area(userBoot);
    const quint32 base = Base(userBoot);
    if (address % BootFrame::kPageSize != 0 || address < base ||
        quint64(address - base) + BootFrame::kPageSize > quint64(area.size()))
        return PageCheck::BadAddress;
    const auto* cells = reinterpret_cast<const quint8*>(area.constData()) + (address - base);
    for (int i = 0; i < BootFrame::kPageSize; ++i)
        if (data[i] != 0xFF && cells[i] != 0xFF)
            return PageCheck::NotErased;
    return PageCheck::Ok;
}

void SimBootFlash::ProgramPage(bool userBoot, quint32 address, const quint8* data, bool corrupt) {
    QByteArray& area = userBoot ? m_userBoot : m_user.Data();
    quint8* cells = reinterpret_cast<quint8*>(area.data()) + (address - Base(userBoot));
    // AND, as real programming only clears bits.
    for (int i = 0; i < BootFrame::kPageSize; ++i) cells[i] &= data[i];
    if (corrupt)
        cells[0] ^= 0x01;
}

bool SimBootFlash::Read(bool userBoot, quint32 address, quint32 size, QByteArray& out) const {
    const QByteArray& mem = Area(userBoot);
    const quint32 base = Base(userBoot);
    if (address < base || quint64(address - base) + size > quint64(mem.size()))
        return false;
    out = mem.mid(qsizetype(address - base), qsizetype(size));
    return true;
}

bool SimBootFlash::Blank(bool userBoot) const {
    const QByteArray& mem = Area(userBoot);
    return std::all_of(mem.cbegin(), mem.cend(), [](char c) { return quint8(c) == 0xFF; });
}

quint32 SimBootFlash::Sum(bool userBoot) const {
    quint32 sum = 0;
    for (char c : Area(userBoot)) sum += quint8(c);
    return sum;
}
