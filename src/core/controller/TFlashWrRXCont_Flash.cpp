// Erase, program and verify the user area; restart.

#include <cstring>

#include "controller/TFlashWrRXCont.h"
#include "proto/BootFrame.h"
#include "proto/HexText.h"

namespace {
constexpr quint32 kType5BlockSize = 2048;
constexpr quint32 kType5TopBlock = 0xFFFFF800u;
// In program mode the top 16 KiB keep the R/W's own code: eight 2 KiB blocks, or blocks 0 to 3.
constexpr quint32 kKeptBytes = 16384;
constexpr int kType5KeptBlocks = 8;
constexpr quint32 kType5TopBlockKept = 0xFFFFB800u;
constexpr int kFirstBlockKept = 4;
constexpr int kLastBlock = 29;
constexpr int kVerifyAttempts = 3;
constexpr int kRestartTimeoutMs = 1000;

int Percent(int step, int total) {
    return int(qint64(step + 1) * 100 / total);
}

// Takes the next page of the image from `pos` on. Whatever lies beyond the buffer's end reads as
// erased, so a buffer smaller than the target range is never read past.
void ReadImagePage(const QByteArray& image, int& pos, quint8* page) {
    const int avail = int(qBound(qsizetype(0), image.size() - pos, qsizetype(BootFrame::kPageSize)));
    if (avail > 0)
        std::memcpy(page, image.constData() + pos, size_t(avail));
    std::memset(page + avail, 0xFF, size_t(BootFrame::kPageSize - avail));
    pos += BootFrame::kPageSize;
}
}  // namespace

int TFlashWrRXCont::PageNotBlank(const quint8* data, int count) {
    for (int i = 0; i < count; ++i)
        if (data[i] != 0xFF)
            return 1;
    return 0;
}

int TFlashWrRXCont::PageCount(int progMode) const {
    quint32 bytes = RomEnd - RomStart + 1;
    if (progMode)
        bytes -= kKeptBytes;
    return int(bytes / BootFrame::kPageSize);
}

int TFlashWrRXCont::PagesToSend(int total) const {
    int pos = 0;
    int count = 0;
    quint8 page[BootFrame::kPageSize];
    for (int k = 0; k < total; ++k) {
        ReadImagePage(ImageBuffer, pos, page);
        count += PageNotBlank(page, BootFrame::kPageSize);
    }
    return count;
}

int TFlashWrRXCont::EraseUserArea(int progMode) {
    SetGaugeValue(0);
    if (BlankUserArea()) {
        AddLog(QStringLiteral("User ROM : BLANK"), 0);
        return 1;
    }
    AddLog(QStringLiteral("User ROM : NO BLANK"), 0);
    if (!SelErase()) {
        AddLog(QStringLiteral("NG: 消去選択"), 0);
        return 0;
    }
    int ok = 1;
    if (CPUType == kCpuRX231) {
        // 2 KiB blocks named by their address, from the top down.
        int total = int((RomEnd - RomStart) / kType5BlockSize) + 1;
        quint32 address = kType5TopBlock;
        if (progMode) {
            total -= kType5KeptBlocks;
            address = kType5TopBlockKept;
        }
        for (int k = 0; k < total; ++k) {
            ok = EraseBlockAt(address);
            if (!ok) {
                AddLog(QString::number(k) + QStringLiteral("Erase 失敗 : 0x") + Hex8(quint32(k)), 0);
                break;
            }
            address -= kType5BlockSize;
            SetGaugeValue(Percent(k, total));
        }
        EraseBlockAt(RomEnd);
    } else {
        const int first = progMode ? kFirstBlockKept : 0;
        for (int n = first; n <= kLastBlock; ++n) {
            ok = EraseBlock(quint8(n));
            if (!ok) {
                AddLog(QString::number(n) + QStringLiteral("Erase 失敗"), 0);
                break;
            }
            AddLog(QString::number(n) + QStringLiteral("Erase 成功"), 0);
            SetGaugeValue(Percent(n - first, kLastBlock - first + 1));
        }
        EraseBlock(BootFrame::kEraseEndBlock);
    }
    AddLog(ok ? QStringLiteral("OK: 消去") : QStringLiteral("NG: 消去"), 0);
    return ok;
}

int TFlashWrRXCont::ProgramUserArea(const AddrText& addrText, int progMode) {
    SetGaugeValue(0);
    if (!SelUserProg()) {
        AddLog(QStringLiteral("NG: ユーザ領域書き込み選択"), 0);
        return 0;
    }
    const int total = PageCount(progMode);
    // The gauge counts the pages sent: erased ones cost no exchange and no time, so counted among
    // the rest they would make it jump and the time left wrong.
    const int toSend = PagesToSend(total);
    int sent = 0;
    quint32 address = RomStart;
    ImagePos = 0;
    int ok = 1;
    for (int k = 0; k < total; ++k) {
        if (addrText)
            addrText(Hex8(address));
        ReadImagePage(ImageBuffer, ImagePos, PageBuf);
        if (PageNotBlank(PageBuf, BootFrame::kPageSize)) {
            ok = Program256(address, PageBuf);
            if (!ok) {
                AddLog(QStringLiteral("Write 失敗"), 0);
                break;
            }
            SetGaugeValue(Percent(sent++, toSend));
        }
        address += BootFrame::kPageSize;
    }
    if (ok)
        SetGaugeValue(100);
    // After a failure the sequence stays open: the workflow stops there anyway.
    if (ok)
        Program256(BootFrame::kEndAddress, nullptr);
    AddLog(ok ? QStringLiteral("OK: Prog") : QStringLiteral("NG: Prog"), 0);
    return ok;
}

int TFlashWrRXCont::VerifyUserArea(const AddrText& addrText, int progMode) {
    int ok = 1;
    const int total = PageCount(progMode);
    SetGaugeValue(0);
    quint32 address = RomStart;
    ImagePos = 0;
    constexpr int kAnswerLen = BootFrame::kLongHeader + BootFrame::kPageSize + 1;
    for (int k = 0; k < total; ++k) {
        if (addrText)
            addrText(Hex8(address));
        ReadImagePage(ImageBuffer, ImagePos, PageBuf);
        if (PageNotBlank(PageBuf, BootFrame::kPageSize)) {
            for (int attempt = 0; attempt < kVerifyAttempts; ++attempt) {
                int len = 0;
                ok = ReadMemory(BootFrame::kUserArea, address, BootFrame::kPageSize, len, progMode);
                if (!ok) {
                    AddLog(QStringLiteral("Read 失敗"), 0);
                    continue;
                }
                // An answer of another length cannot hold this page.
                ok = len == kAnswerLen &&
                     std::memcmp(RespBuf + BootFrame::kLongHeader, PageBuf, BootFrame::kPageSize) == 0;
                if (ok)
                    break;
            }
        }
        address += BootFrame::kPageSize;
        if (!ok)
            break;
        SetGaugeValue(Percent(k, total));
    }
    AddLog(ok ? QStringLiteral("OK: Verify") : QStringLiteral("NG: Verify"), 0);
    return ok;
}

void TFlashWrRXCont::BootRestart() {
    RxFlush();
    const quint8 code = BootFrame::kRestart;
    SendData(&code, 1);
    // The echo is not relied on: the MCU may already be on its way into the application.
    WaitRxByte(BootFrame::kRestart, kRestartTimeoutMs);
}
