#pragma once

#include <QByteArray>
#include <QSet>

#include "SimFlash.h"

// The flash as the boot program sees it: the user area (kept by SimFlash, which outlives the boot
// program), the user boot area, the erase blocks and their lock bits. Lock bits and both areas
// survive a restart of the boot program.
class SimBootFlash {
  public:
    // What differs between the MCUs' flash.
    struct Layout {
        bool numberedBlocks;  // erase by block number, else in kType5BlockSize blocks by address
        bool userBoot;        // has a user boot area
        quint32 dataAreaSize;
    };
    static constexpr quint32 kEnd = 0xFFFFFFFFu;
    static constexpr quint32 kUserBootStart = 0xFF7FC000u;  // RX630 / RX63T user boot area, 16 KiB
    static constexpr quint32 kUserBootSize = 0x4000;
    static constexpr quint32 kDataAreaStart = 0x00100000u;
    static constexpr quint32 kType5BlockSize = 2048;
    static constexpr int kBlockCount = 30;  // numbered blocks of the RX630 / RX63T

    SimBootFlash(SimFlash& user, const Layout& layout) : m_user(user), m_layout(layout) {}
    void SetLayout(const Layout& layout) { m_layout = layout; }
    const Layout& GetLayout() const { return m_layout; }
    SimFlash& User() { return m_user; }
    const SimFlash& User() const { return m_user; }

    // Numbered block `n`'s start and size; false for no such block.
    static bool NumberedBlock(int n, quint32& start, quint32& size);
    bool InUserArea(quint32 address, quint32 size) const;
    // The erase block holding `address`, or -1.
    int BlockOf(quint32 address) const;
    // Erases the part of [start, start + size) in the user area; an erased block loses its lock.
    void EraseBlock(int block, quint32 start, quint32 size);

    bool LockBit(int block) const { return m_locked.contains(block); }
    void SetLockBit(int block) { m_locked.insert(block); }

    // One 256-byte page: where it may go, then writing it (programming only clears bits).
    enum class PageCheck { Ok, BadAddress, NotErased };
    PageCheck CheckPage(bool userBoot, quint32 address, const quint8* data) const;
    // `corrupt`: the page is stored with its first bit wrong.
    void ProgramPage(bool userBoot, quint32 address, const quint8* data, bool corrupt);

    // [address, address + size) of one area; false if it does not lie in the area.
    bool Read(bool userBoot, quint32 address, quint32 size, QByteArray& out) const;
    bool Blank(bool userBoot) const;
    quint32 Sum(bool userBoot) const;
    // The data area is never written: all erased.
    quint32 DataAreaSum() const { return m_layout.dataAreaSize * 0xFF; }

  private:
    const QByteArray& Area(bool userBoot) const { return userBoot ? m_userBoot : m_user.Data(); }
    quint32 Base(bool userBoot) const { return userBoot ? kUserBootStart : m_user.RomStart(); }

    SimFlash& m_user;
    Layout m_layout;
    QByteArray m_userBoot = QByteArray(kUserBootSize, char(0xFF));
    QSet<int> m_locked;
};
