#include "SimBootProgram.h"

#include <QCommandLineParser>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "proto/BootFrame.h"

using namespace BootFrame;

namespace {
// The boot program's states, as its status inquiry reports them.
constexpr quint8 kStMatching = 0x00;  // before bit-rate matching (no status answer yet)
constexpr quint8 kStWaitDevice = 0x11;
constexpr quint8 kStWaitClock = 0x12;
constexpr quint8 kStWaitBitRate = 0x13;
constexpr quint8 kStWaitTransition = 0x1F;  // bit rate selected
constexpr quint8 kStProgEraseWait = 0x3F;
constexpr quint8 kStWaitProgData = 0x4F;
constexpr quint8 kStWaitEraseBlock = 0x5F;

// Error codes.
constexpr quint8 kErrNone = 0x00;
constexpr quint8 kErrSum = 0x11;
constexpr quint8 kErrDeviceCode = 0x21;
constexpr quint8 kErrClockMode = 0x22;
constexpr quint8 kErrBitRate = 0x24;
constexpr quint8 kErrInputFreq = 0x25;
constexpr quint8 kErrRatio = 0x26;
constexpr quint8 kErrOpFreq = 0x27;
constexpr quint8 kErrBlockNo = 0x29;
constexpr quint8 kErrAddress = 0x2A;
constexpr quint8 kErrDataLen = 0x2B;
constexpr quint8 kErrErase = 0x51;
constexpr quint8 kErrNotErased = 0x52;
constexpr quint8 kErrWrite = 0x53;
constexpr quint8 kErrSelect = 0x54;
constexpr quint8 kErrIdCode = 0x63;  // ID code mismatch
constexpr quint8 kErrCommand = 0x80;
constexpr quint8 kErrSyncConfirm = 0xFF;

constexpr int kMatchingBitRate = 19200;  // the device server's speed while the R/W enters boot mode
constexpr int kMinRate100 = 96;
constexpr int kMaxRate100 = 1152;
constexpr quint8 kLockUnlocked = 0x40;  // read lock-bit status: bit 6 set means unlocked
constexpr quint8 kLockLocked = 0x00;
constexpr quint8 kDataAreaPresent = 0x21;
constexpr quint32 kDataAreaStart = 0x00100000u;
constexpr quint32 kUserBootStart = 0xFF7FC000u;  // RX630 / RX63T user boot area, 16 KiB
constexpr quint32 kUserBootSize = 0x4000;
constexpr quint32 kMaxRead = 0x10000;
constexpr quint32 kType5BlockSize = 2048;
constexpr int kBlockCount = 30;  // numbered blocks of the RX630 / RX63T

// What differs between the three MCUs.
struct Device {
    const char* code;
    const char* name;
    quint8 selectAck;     // answer to the device selection
    quint8 readyAck;      // answer to 0x40 when no ID code is needed
    quint8 idAck;         // answer to an accepted ID code
    bool numberedBlocks;  // erase by block number (0x58), else by address (0x59)
    bool clockMode;       // clock mode selection before the bit rate; takes the input frequency
    bool userBoot;        // has a user boot area
    quint32 dataAreaSize;
    // system and peripheral clock ranges in 0.01 MHz
    quint16 sysMin, sysMax, perMin, perMax;
};
constexpr Device kRx231{"8a02",
                        "RX231",
                        kSelectDeviceAckRx231,
                        kProgEraseReadyRx231,
                        kAck,
                        false,
                        false,
                        false,
                        0x2000,
                        100,
                        5400,
                        100,
                        3200};
constexpr Device kRx630{"7505", "RX630", kAck, kProgEraseReady, kIdCodeAck, true, true,
                        true,   0x8000,  800,  10000,           800,        5000};
constexpr Device kRx63T{"7n05", "RX63T", kAck, kProgEraseReady, kIdCodeAck, true, true,
                        true,   0x8000,  800,  10000,           800,        5000};
constexpr quint8 kRatios[] = {1, 2, 4, 8};
constexpr quint16 kMinInputFreq100 = 800;   // 8.00 MHz
constexpr quint16 kMaxInputFreq100 = 2000;  // 20.00 MHz

const Device& DeviceFor(int cpuType) {
    return cpuType == 6 ? kRx630 : cpuType == 7 ? kRx63T : kRx231;
}

// Block map of the numbered blocks, from the top of the address space down:
//   0-7: 4 KiB (0xFFFFF000 .. 0xFFFF8000), 8-23: 8 KiB (0xFFFF6000 .. 0xFFFD8000),
//   24-29: 16 KiB (0xFFFD4000 .. 0xFFFC0000) -- 256 KiB in all.
// Blocks 0-3 are the top 16 KiB, which an update through program mode leaves alone.
bool NumberedBlock(int n, quint32& start, quint32& size) {
    if (n < 0 || n >= kBlockCount)
        return false;
    if (n < 8) {
        size = 0x1000;
        start = 0xFFFFF000u - quint32(n) * size;
    } else if (n < 24) {
        size = 0x2000;
        start = 0xFFFF8000u - quint32(n - 7) * size;
    } else {
        size = 0x4000;
        start = 0xFFFD8000u - quint32(n - 23) * size;
    }
    return true;
}

bool IsSized(quint8 code) {
    switch (code) {
        case kSelectDevice:
        case kSelectClockMode:
        case kSelectBitRate:
        case kCheckIDCode:
        case kEraseBlock:
        case kEraseBlockAt:
        case kReadMemory:
        case kReadMemoryAlt:
        case kReadLockBit:
        case kProgLockBit:
            return true;
        default:
            return false;
    }
}

// The size byte each sized command carries.
int DataSize(quint8 code) {
    switch (code) {
        case kSelectDevice:
            return kDeviceCodeSize;
        case kSelectClockMode:
            return 1;
        case kSelectBitRate:
            return 7;
        case kCheckIDCode:
            return kIdCodeSize;
        case kEraseBlock:
            return 1;
        case kEraseBlockAt:
            return 4;
        case kReadMemory:
        case kReadMemoryAlt:
            return 9;
        default:
            return 4;  // lock bits
    }
}

const quint8* U8(const QByteArray& bytes) {
    return reinterpret_cast<const quint8*>(bytes.constData());
}

// Options on the command line.
const QString kOptCpu = QStringLiteral("cpu-type");
const QString kOptIdCode = QStringLiteral("id-code");
const QString kOptRefuseBlock = QStringLiteral("refuse-block");
const QString kOptRefusePage = QStringLiteral("refuse-page");
const QString kOptDropAtPage = QStringLiteral("drop-link-at-page");
const QString kOptWrongCrc = QStringLiteral("wrong-crc");
const QString kOptSilentAfter = QStringLiteral("silent-after");
const QString kOptCorruptInq = QStringLiteral("corrupt-inquiries");
const QString kOptDelay = QStringLiteral("answer-delay");
const QString kOptCorruptPage = QStringLiteral("corrupt-page");
const QString kOptNewVersion = QStringLiteral("new-rom-version");
const QString kOptAppRate = QStringLiteral("app-rate-after-restart");
const QString kOptPageMs = QStringLiteral("page-program-ms");
const QString kOptEraseMs = QStringLiteral("block-erase-ms");
const QString kOptNoMatching = QStringLiteral("no-matching");
const QString kOptRefuseDevice = QStringLiteral("refuse-device");
const QString kOptRefuseBitRate = QStringLiteral("refuse-bit-rate");
const QString kOptNoConfirmation = QStringLiteral("no-confirmation");
const QString kOptNoRestartEcho = QStringLiteral("no-restart-echo");
const QString kOptNoVersionAfter = QStringLiteral("no-version-after-restart");
const QString kOptResetAtPage = QStringLiteral("reset-server-at-page");
const QString kOptDelayCommand = QStringLiteral("delay-command");
}  // namespace

void SimBootOptions::AddOptions(QCommandLineParser& parser) {
    parser.addOption({kOptCpu, QStringLiteral("MCU type: 5 RX231, 6 RX630, 7 RX63T."), QStringLiteral("type"),
                      QStringLiteral("5")});
    parser.addOption({kOptIdCode, QStringLiteral("Protect the flash with this 16-character ID code."),
                      QStringLiteral("text")});
    parser.addOption({kOptRefuseBlock,
                      QStringLiteral("Refuse the erase of block k (RX231: the k-th erase frame)."),
                      QStringLiteral("k")});
    parser.addOption(
        {kOptRefusePage, QStringLiteral("Refuse the n-th programming frame (from 0)."), QStringLiteral("n")});
    parser.addOption({kOptDropAtPage, QStringLiteral("Drop the TCP link at the n-th programming frame."),
                      QStringLiteral("n")});
    parser.addOption({kOptWrongCrc, QStringLiteral("Answer a wrong flash CRC.")});
    parser.addOption({kOptSilentAfter, QStringLiteral("Stop answering after this command code (hex)."),
                      QStringLiteral("code")});
    parser.addOption({kOptCorruptInq, QStringLiteral("Corrupt the checksum of every inquiry answer.")});
    parser.addOption({kOptDelay, QStringLiteral("Delay every boot-mode answer by this many ms."),
                      QStringLiteral("ms"), QStringLiteral("0")});
    parser.addOption({kOptCorruptPage, QStringLiteral("Store the n-th programmed page wrongly, silently."),
                      QStringLiteral("n")});
    parser.addOption({kOptNewVersion, QStringLiteral("ROM version the application reports after a restart."),
                      QStringLiteral("text"), QStringLiteral("1.01.0000")});
    parser.addOption({kOptAppRate, QStringLiteral("Application bit rate after a restart (0: unchanged)."),
                      QStringLiteral("bps"), QStringLiteral("0")});
    parser.addOption({kOptPageMs, QStringLiteral("Programming time per page in real-time mode (ms)."),
                      QStringLiteral("ms"), QStringLiteral("1.7")});
    parser.addOption({kOptEraseMs, QStringLiteral("Erase time per block in real-time mode (ms)."),
                      QStringLiteral("ms"), QStringLiteral("5.7")});
    parser.addOption({kOptNoMatching, QStringLiteral("Bit-rate matching is never answered.")});
    parser.addOption({kOptRefuseDevice, QStringLiteral("Refuse the device selection.")});
    parser.addOption({kOptRefuseBitRate, QStringLiteral("Refuse the new bit rate.")});
    parser.addOption({kOptNoConfirmation, QStringLiteral("Do not answer the confirmation at the new speed.")});
    parser.addOption({kOptNoRestartEcho, QStringLiteral("Restart without echoing 0x9D.")});
    parser.addOption(
        {kOptNoVersionAfter, QStringLiteral("After a restart the application answers nothing.")});
    parser.addOption({kOptResetAtPage,
                      QStringLiteral("The device server resets at the n-th programming frame."),
                      QStringLiteral("n")});
    parser.addOption({kOptDelayCommand,
                      QStringLiteral("Apply --answer-delay only to answers to this command code (hex)."),
                      QStringLiteral("code")});
}

SimBootOptions SimBootOptions::FromParser(const QCommandLineParser& parser) {
    SimBootOptions o;
    const auto intOr = [&](const QString& name, int fallback) {
        return parser.isSet(name) ? parser.value(name).toInt() : fallback;
    };
    o.cpuType = intOr(kOptCpu, o.cpuType);
    if (parser.isSet(kOptIdCode))
        o.idCode = parser.value(kOptIdCode).toLatin1();
    o.refuseBlock = intOr(kOptRefuseBlock, o.refuseBlock);
    o.refusePage = intOr(kOptRefusePage, o.refusePage);
    o.dropLinkAtPage = intOr(kOptDropAtPage, o.dropLinkAtPage);
    o.wrongCrc = parser.isSet(kOptWrongCrc);
    if (parser.isSet(kOptSilentAfter))
        o.silentAfterCommand = parser.value(kOptSilentAfter).toInt(nullptr, 16);
    o.corruptInquiries = parser.isSet(kOptCorruptInq);
    o.delayMs = intOr(kOptDelay, o.delayMs);
    o.corruptPage = intOr(kOptCorruptPage, o.corruptPage);
    if (parser.isSet(kOptNewVersion))
        o.newRomVersion = parser.value(kOptNewVersion).toLatin1();
    o.appBitRateAfterRestart = intOr(kOptAppRate, o.appBitRateAfterRestart);
    if (parser.isSet(kOptPageMs))
        o.pageProgramMs = parser.value(kOptPageMs).toDouble();
    if (parser.isSet(kOptEraseMs))
        o.blockEraseMs = parser.value(kOptEraseMs).toDouble();
    o.noMatching = parser.isSet(kOptNoMatching);
    o.refuseDevice = parser.isSet(kOptRefuseDevice);
    o.refuseBitRate = parser.isSet(kOptRefuseBitRate);
    o.noConfirmation = parser.isSet(kOptNoConfirmation);
    o.noRestartEcho = parser.isSet(kOptNoRestartEcho);
    o.noVersionAfterRestart = parser.isSet(kOptNoVersionAfter);
    o.resetServerAtPage = intOr(kOptResetAtPage, o.resetServerAtPage);
    if (parser.isSet(kOptDelayCommand))
        o.delayCommand = parser.value(kOptDelayCommand).toInt(nullptr, 16);
    return o;
}

struct SimBootProgram::Impl {
    SimBootOptions options;
    SimFlash* flash = nullptr;
    SimUartOutput* out = nullptr;
    std::function<void()> restartToApplication;
    std::function<void()> resetServer;
    quint8 currentCode = 0;  // the command being answered (for the one-command delay fault)
    const Device* device = &kRx231;
    QByteArray userBoot = QByteArray(kUserBootSize, char(0xFF));
    QSet<int> lockedBlocks;  // lock bits survive a restart, like the flash itself

    // State since the last reset.
    quint8 state = kStMatching;
    quint8 error = kErrNone;
    int uartRate = kMatchingBitRate;
    bool zeroEchoed = false;  // matching: a 0x00 was answered, 0x55 may follow
    bool confirmed = false;   // the 0x06 at the new bit rate came
    bool idPending = false;   // 0x16 was answered; waiting for the ID code
    bool unlocked = false;
    bool lockProtect = true;
    bool programUserBoot = false;
    bool silent = false;
    int framesInSequence = 0;  // programming or erase frames since the selection
    qint64 workCarryUs = 0;    // programming and erase time not yet applied as a delay
    QByteArray rx;

    // ---------------------------------------------------------------- answers
    // `workMs`: the time the flash takes for this command (programming, erasing).
    void Send(const QByteArray& bytes, double workMs = 0) {
        int delay = options.delayCommand < 0 || options.delayCommand == currentCode ? options.delayMs : 0;
        if (workMs > 0)
            out->AddDeviceTimeMs(workMs);
        if (options.realTime && workMs > 0) {
            // Whole milliseconds now, the rest carried to the next answer.
            workCarryUs += std::llround(workMs * 1000);
            delay += int(workCarryUs / 1000);
            workCarryUs %= 1000;
        }
        out->Transmit(bytes, delay);
    }
    void Ack(quint8 ack = kAck, double workMs = 0) {
        error = kErrNone;
        Send(QByteArray(1, char(ack)), workMs);
    }
    void Refuse(quint8 code, quint8 err) {
        error = err;
        const char bytes[] = {char(ErrorResponse(code)), char(err)};
        Send(QByteArray(bytes, 2));
    }
    void Answer(quint8 code, const QByteArray& data) {
        error = kErrNone;
        QByteArray frame = Inquiry(ResponseCode(code), data);
        if (options.corruptInquiries)
            frame.back() = char(frame.back() + 1);
        Send(frame);
    }
    // The first destructive step of an update: from now on the application may be incomplete.
    void MarkIncomplete() { flash->SetProgramComplete(false); }

    // ---------------------------------------------------------------- flash geometry
    quint32 FlashEnd() const { return 0xFFFFFFFFu; }
    bool InFlash(quint32 address, quint32 size) const {
        return address >= flash->RomStart() && size > 0 && size - 1 <= FlashEnd() - address;
    }
    // The erase block holding `address`, or -1.
    int BlockOf(quint32 address) const {
        if (address < flash->RomStart())
            return -1;
        if (!device->numberedBlocks)
            return int((FlashEnd() - address) / kType5BlockSize);
        for (int n = 0; n < kBlockCount; ++n) {
            quint32 start = 0, size = 0;
            NumberedBlock(n, start, size);
            if (address >= start && address - start < size)
                return n;
        }
        return -1;
    }
    bool Locked(int block) const { return lockProtect && lockedBlocks.contains(block); }
    // Erases the part of [start, start + size) that lies in the user area.
    void EraseRange(quint32 start, quint32 size) {
        const quint32 last = start + (size - 1);
        if (last < flash->RomStart())
            return;
        const quint32 from = qMax(start, flash->RomStart());
        std::memset(flash->Data().data() + (from - flash->RomStart()), 0xFF, size_t(last - from) + 1);
    }

    // ---------------------------------------------------------------- the command set
    void Handle(const QByteArray& f);
    void HandleMatching(quint8 byte, int lineBitRate);
    void Status();
    void FlashCrc();
    void Restart();
    void Inquire(quint8 code);
    void SelectDevice(const QByteArray& data);
    void SelectClockMode(const QByteArray& data);
    void SelectBitRate(const QByteArray& data);
    void EnterProgErase();
    void CheckId(const QByteArray& data);
    void SelectProgramming(quint8 code);
    void SelectErase();
    void Program(const QByteArray& frame);
    void EraseBlock(const QByteArray& data);
    void EraseBlockAt(const QByteArray& data);
    void EndErase();
    void ReadMemory(quint8 code, const QByteArray& data);
    void LockBit(quint8 code, const QByteArray& data);
    void BlankCheck(quint8 code);
    void SumCheck(quint8 code);
    int ExpectedLength() const;
};

// The length of the frame that begins the received bytes; 0 while that cannot be told yet.
int SimBootProgram::Impl::ExpectedLength() const {
    const quint8 code = quint8(rx.at(0));
    if (IsSized(code))
        return rx.size() < kShortHeader ? 0 : kShortHeader + quint8(rx.at(1)) + 1;
    if (code == kProgram) {
        if (rx.size() < kProgramEndLen - 1)
            return 0;
        return ReadBe32(U8(rx) + 1) == kEndAddress ? kProgramEndLen : kProgramFrameLen;
    }
    return 1;
}

void SimBootProgram::Impl::HandleMatching(quint8 byte, int lineBitRate) {
    // The boot program measures the 0x00 bytes only at the speed the R/W hands over at.
    if (lineBitRate != kMatchingBitRate || options.noMatching)
        return;
    currentCode = byte;
    if (byte == kSyncZero) {
        zeroEchoed = true;
        Send(QByteArray(1, char(kSyncZero)));
        return;
    }
    if (!zeroEchoed)
        return;
    if (byte != kSyncByte) {
        error = kErrSyncConfirm;
        Send(QByteArray(1, char(kSyncError)));
        return;
    }
    state = kStWaitDevice;
    error = kErrNone;
    Send(QByteArray(1, char(kSyncOk)));
    if (options.silentAfterCommand == kSyncByte)
        silent = true;
}

void SimBootProgram::Impl::Handle(const QByteArray& f) {
    const quint8 code = quint8(f.at(0));
    const bool sized = IsSized(code);
    // A whole frame, checksum included, adds up to 0.
    if ((sized || code == kProgram) && Sum(f) != 0)
        return Refuse(code, kErrSum);
    if (sized && quint8(f.at(1)) != DataSize(code))
        return Refuse(code, kErrDataLen);
    const QByteArray data = sized ? f.mid(kShortHeader, f.size() - kShortHeader - 1) : QByteArray();

    const bool inquiryState = state >= kStWaitDevice && state <= kStWaitTransition;
    const bool progErase = state == kStProgEraseWait;
    switch (code) {
        case kInqBootStatus:
            return Status();
        case kFlashCrc:
            return FlashCrc();
        case kRestart:
            return Restart();
        case kInqSupportDevice:
        case kInqClockMode:
        case kInqMulRatio:
        case kInqOpFreq:
        case kInqUserBootArea:
        case kInqUserArea:
        case kInqProgSize:
        case kInqDataArea:
        case kInqDataAreaInfo:
            if (inquiryState)
                return Inquire(code);
            break;
        case kSelectDevice:
            if (state == kStWaitDevice)
                return SelectDevice(data);
            break;
        case kSelectClockMode:
            // The RX231 has no clock mode step of its own but takes mode 0 before the bit rate.
            if (state == kStWaitClock || (state == kStWaitBitRate && !device->clockMode))
                return SelectClockMode(data);
            break;
        case kSelectBitRate:
            if (state == kStWaitBitRate)
                return SelectBitRate(data);
            break;
        case kAck:
            if (state == kStWaitTransition && !confirmed && options.noConfirmation)
                return;  // heard nothing it could take for the confirmation
            if (state == kStWaitTransition && !confirmed) {
                confirmed = true;
                return Ack();
            }
            break;
        case kEnterProgErase:
            if ((state == kStWaitTransition && confirmed) || progErase)
                return EnterProgErase();
            break;
        case kCheckIDCode:
            if (idPending || progErase)
                return CheckId(data);
            break;
        case kSelUserBootProg:
        case kSelUserProg:
            if (progErase)
                return SelectProgramming(code);
            break;
        case kSelErase:
            if (progErase)
                return SelectErase();
            break;
        case kSumUserBoot:
        case kSumUserArea:
        case kSumDataArea:
            if (progErase)
                return SumCheck(code);
            break;
        case kBlankUserBoot:
        case kBlankUserArea:
            if (progErase)
                return BlankCheck(code);
            break;
        case kReadMemory:
        case kReadMemoryAlt:
            if (progErase)
                return ReadMemory(code, data);
            break;
        case kReadLockBit:
        case kProgLockBit:
            if (progErase)
                return LockBit(code, data);
            break;
        case kEnableLockBit:
        case kDisableLockBit:
            if (progErase) {
                lockProtect = code == kEnableLockBit;
                return Ack();
            }
            break;
        case kProgram:
            if (state == kStWaitProgData)
                return Program(f);
            break;
        case kEraseBlock:
            if (state == kStWaitEraseBlock)
                return EraseBlock(data);
            break;
        case kEraseBlockAt:
            if (state == kStWaitEraseBlock)
                return EraseBlockAt(data);
            break;
        default:
            break;
    }
    Refuse(code, kErrCommand);
}

void SimBootProgram::Impl::Status() {
    // Reports the error of the command before; asking does not clear it.
    const char bytes[] = {char(state), char(error)};
    QByteArray frame = Inquiry(ResponseCode(kInqBootStatus), QByteArray(bytes, 2));
    if (options.corruptInquiries)
        frame.back() = char(frame.back() + 1);
    Send(frame);
}

void SimBootProgram::Impl::FlashCrc() {
    quint16 crc = flash->Crc();
    if (options.wrongCrc)
        crc = quint16(crc ^ 0x8000);
    error = kErrNone;
    Send(QByteArray(1, char(kFlashCrc)) + Be16(crc));
}

void SimBootProgram::Impl::Restart() {
    error = kErrNone;
    if (!options.noRestartEcho)
        Send(QByteArray(1, char(kRestart)));
    if (restartToApplication)
        restartToApplication();
}

void SimBootProgram::Impl::Inquire(quint8 code) {
    QByteArray data;
    switch (code) {
        case kInqSupportDevice: {
            const QByteArray name(device->name);
            data = QByteArray(1, 1) + char(kDeviceCodeSize + name.size()) + device->code + name;
            break;
        }
        case kInqClockMode:
            data = QByteArray(1, 0);
            break;  // mode 0 only
        case kInqMulRatio:
            for (int clock = 0; clock < 2; ++clock)
                data += char(std::size(kRatios)) + QByteArray(reinterpret_cast<const char*>(kRatios), 4);
            data.prepend(char(2));
            break;
        case kInqOpFreq:
            data = QByteArray(1, 2) + Be16(device->sysMin) + Be16(device->sysMax) + Be16(device->perMin) +
                   Be16(device->perMax);
            break;
        case kInqUserBootArea:
            data = device->userBoot
                       ? QByteArray(1, 1) + Be32(kUserBootStart) + Be32(kUserBootStart + kUserBootSize - 1)
                       : QByteArray(1, 0);
            break;
        case kInqUserArea:
            data = QByteArray(1, 1) + Be32(flash->RomStart()) + Be32(FlashEnd());
            break;
        case kInqProgSize:
            data = Be16(kPageSize);
            break;
        case kInqDataArea:
            data = QByteArray(1, char(kDataAreaPresent));
            break;
        default:  // kInqDataAreaInfo
            data = QByteArray(1, 1) + Be32(kDataAreaStart) + Be32(kDataAreaStart + device->dataAreaSize - 1);
            break;
    }
    Answer(code, data);
}

void SimBootProgram::Impl::SelectDevice(const QByteArray& data) {
    if (data != QByteArray(device->code) || options.refuseDevice)
        return Refuse(kSelectDevice, kErrDeviceCode);
    state = device->clockMode ? kStWaitClock : kStWaitBitRate;
    Ack(device->selectAck);
}

void SimBootProgram::Impl::SelectClockMode(const QByteArray& data) {
    if (quint8(data.at(0)) != 0)
        return Refuse(kSelectClockMode, kErrClockMode);
    state = kStWaitBitRate;
    Ack();
}

void SimBootProgram::Impl::SelectBitRate(const QByteArray& data) {
    const quint8* d = U8(data);
    const int rate100 = d[0] << 8 | d[1];
    const int freq100 = d[2] << 8 | d[3];
    const auto validRatio = [](quint8 r) {
        return std::find(std::begin(kRatios), std::end(kRatios), r) != std::end(kRatios);
    };
    if (rate100 < kMinRate100 || rate100 > kMaxRate100 || options.refuseBitRate)
        return Refuse(kSelectBitRate, kErrBitRate);
    if (d[4] != 2 || !validRatio(d[5]) || !validRatio(d[6]))
        return Refuse(kSelectBitRate, kErrRatio);
    // The RX231 runs from its internal clock: the frequency field is not looked at.
    if (device->clockMode) {
        if (freq100 < kMinInputFreq100 || freq100 > kMaxInputFreq100)
            return Refuse(kSelectBitRate, kErrInputFreq);
        const int sys = freq100 * d[5];
        const int per = freq100 * d[6];
        if (sys < device->sysMin || sys > device->sysMax || per < device->perMin || per > device->perMax)
            return Refuse(kSelectBitRate, kErrOpFreq);
    }
    // Acknowledged at the old speed; everything after at the new one.
    Ack();
    uartRate = rate100 * 100;
    state = kStWaitTransition;
    confirmed = false;
}

void SimBootProgram::Impl::EnterProgErase() {
    if (state == kStWaitTransition && !options.idCode.isEmpty() && !unlocked) {
        idPending = true;
        return Ack(kIdCodeRequired);
    }
    state = kStProgEraseWait;
    Ack(device->readyAck);
}

void SimBootProgram::Impl::CheckId(const QByteArray& data) {
    if (!idPending)
        return Ack(device->idAck);  // nothing to unlock
    if (data != options.idCode)
        return Refuse(kCheckIDCode, kErrIdCode);
    idPending = false;
    unlocked = true;
    state = kStProgEraseWait;
    Ack(device->idAck);
}

void SimBootProgram::Impl::SelectProgramming(quint8 code) {
    if (code == kSelUserBootProg && !device->userBoot)
        return Refuse(code, kErrSelect);
    programUserBoot = code == kSelUserBootProg;
    framesInSequence = 0;
    state = kStWaitProgData;
    Ack();
}

void SimBootProgram::Impl::SelectErase() {
    framesInSequence = 0;
    state = kStWaitEraseBlock;
    Ack();
}

void SimBootProgram::Impl::Program(const QByteArray& frame) {
    const quint32 address = ReadBe32(U8(frame) + 1);
    if (address == kEndAddress) {
        state = kStProgEraseWait;
        if (!programUserBoot)
            flash->SetProgramComplete(true);
        return Ack();
    }
    const int page = framesInSequence++;
    if (page == options.dropLinkAtPage) {
        out->DropConnection();
        return;
    }
    if (page == options.refusePage)
        return Refuse(kProgram, kErrWrite);
    if (page == options.resetServerAtPage) {
        // The device server restarts under the running transfer; the frame never arrives whole.
        if (resetServer)
            resetServer();
        else
            out->DropConnection();
        return;
    }
    QByteArray& area = programUserBoot ? userBoot : flash->Data();
    const quint32 base = programUserBoot ? kUserBootStart : flash->RomStart();
    if (address % kPageSize != 0 || address < base ||
        quint64(address - base) + kPageSize > quint64(area.size()))
        return Refuse(kProgram, kErrAddress);
    if (!programUserBoot && Locked(BlockOf(address)))
        return Refuse(kProgram, kErrWrite);
    const quint8* data = U8(frame) + 5;
    quint8* cells = reinterpret_cast<quint8*>(area.data()) + (address - base);
    for (int i = 0; i < kPageSize; ++i)
        if (data[i] != 0xFF && cells[i] != 0xFF)
            return Refuse(kProgram, kErrNotErased);
    if (!programUserBoot)
        MarkIncomplete();
    for (int i = 0; i < kPageSize; ++i) cells[i] &= data[i];
    if (page == options.corruptPage)
        cells[0] ^= 0x01;
    Ack(kAck, options.pageProgramMs);
}

void SimBootProgram::Impl::EraseBlock(const QByteArray& data) {
    const int n = quint8(data.at(0));
    if (n == kEraseEndBlock)
        return EndErase();
    quint32 start = 0, size = 0;
    if (!device->numberedBlocks || !NumberedBlock(n, start, size))
        return Refuse(kEraseBlock, kErrBlockNo);
    ++framesInSequence;
    if (n == options.refuseBlock || Locked(n))
        return Refuse(kEraseBlock, kErrErase);
    MarkIncomplete();
    EraseRange(start, size);
    lockedBlocks.remove(n);
    Ack(kAck, options.blockEraseMs);
}

void SimBootProgram::Impl::EraseBlockAt(const QByteArray& data) {
    const quint32 address = ReadBe32(U8(data));
    if (address == kEndAddress)
        return EndErase();
    if (device->numberedBlocks)
        return Refuse(kEraseBlockAt, kErrCommand);
    const int k = framesInSequence++;
    if (address % kType5BlockSize != 0 || !InFlash(address, kType5BlockSize))
        return Refuse(kEraseBlockAt, kErrAddress);
    const int block = BlockOf(address);
    if (k == options.refuseBlock || Locked(block))
        return Refuse(kEraseBlockAt, kErrErase);
    MarkIncomplete();
    EraseRange(address, kType5BlockSize);
    lockedBlocks.remove(block);
    Ack(kAck, options.blockEraseMs);
}

void SimBootProgram::Impl::EndErase() {
    state = kStProgEraseWait;
    Ack();
}

void SimBootProgram::Impl::ReadMemory(quint8 code, const QByteArray& data) {
    const quint8* d = U8(data);
    const quint8 area = d[0];
    const quint32 address = ReadBe32(d + 1);
    const quint32 size = ReadBe32(d + 5);
    if (size == 0 || size > kMaxRead)
        return Refuse(code, kErrDataLen);
    const bool user = area == kUserArea;
    if (!user && !(area == 0x00 && device->userBoot))
        return Refuse(code, kErrAddress);
    const QByteArray& mem = user ? flash->Data() : userBoot;
    const quint32 base = user ? flash->RomStart() : kUserBootStart;
    if (address < base || quint64(address - base) + size > quint64(mem.size()))
        return Refuse(code, kErrAddress);
    error = kErrNone;
    Send(Long(kReadMemory, mem.mid(qsizetype(address - base), qsizetype(size))));
}

void SimBootProgram::Impl::LockBit(quint8 code, const QByteArray& data) {
    // Only the low three address bytes travel; the user area lies at the top of the address space.
    const quint32 address = 0xFF000000u | (ReadBe32(U8(data)) & 0x00FFFFFFu);
    const int block = BlockOf(address);
    if (block < 0)
        return Refuse(code, kErrAddress);
    if (code == kProgLockBit) {
        lockedBlocks.insert(block);
        return Ack();
    }
    error = kErrNone;
    Send(QByteArray(1, char(lockedBlocks.contains(block) ? kLockLocked : kLockUnlocked)));
}

void SimBootProgram::Impl::BlankCheck(quint8 code) {
    const QByteArray& mem = code == kBlankUserArea ? flash->Data() : userBoot;
    const bool blank = std::all_of(mem.cbegin(), mem.cend(), [](char c) { return quint8(c) == 0xFF; });
    if (!blank)
        return Refuse(code, kErrNotErased);
    Ack();
}

void SimBootProgram::Impl::SumCheck(quint8 code) {
    quint32 sum = 0;
    if (code == kSumDataArea) {
        sum = device->dataAreaSize * 0xFF;  // the data area is never written: all erased
    } else {
        const QByteArray& mem = code == kSumUserArea ? flash->Data() : userBoot;
        for (char c : mem) sum += quint8(c);
    }
    Answer(code, Be32(sum));
}

// ------------------------------------------------------------------------------------------------

SimBootProgram::SimBootProgram(const SimBootOptions& options, SimFlash& flash, SimUartOutput* out,
                               std::function<void()> restartToApplication)
    : d(std::make_shared<Impl>()) {
    d->options = options;
    d->flash = &flash;
    d->out = out;
    d->restartToApplication = std::move(restartToApplication);
    d->device = &DeviceFor(options.cpuType);
}

int SimBootProgram::UartBitRate() const {
    return d->uartRate;
}

void SimBootProgram::OnByte(quint8 byte, int lineBitRate) {
    Impl& s = *d;
    if (s.silent)
        return;
    if (s.state == kStMatching)
        return s.HandleMatching(byte, lineBitRate);
    // At another speed the UART sees framing errors, not bytes.
    if (lineBitRate != s.uartRate)
        return;
    s.rx.append(char(byte));
    const int need = s.ExpectedLength();
    if (need == 0 || s.rx.size() < need)
        return;
    const QByteArray frame = s.rx;
    s.rx.clear();
    s.currentCode = quint8(frame.at(0));
    s.Handle(frame);
    if (quint8(frame.at(0)) == s.options.silentAfterCommand)
        s.silent = true;
}

void SimBootProgram::Reset() {
    Impl& s = *d;
    s.state = kStMatching;
    s.error = kErrNone;
    s.uartRate = kMatchingBitRate;
    s.zeroEchoed = s.confirmed = s.idPending = s.unlocked = s.programUserBoot = s.silent = false;
    s.lockProtect = true;
    s.framesInSequence = 0;
    s.workCarryUs = 0;
    s.rx.clear();
}

void SimBootProgram::SetServerResetHandler(std::function<void()> reset) {
    d->resetServer = std::move(reset);
}

void SimBootProgram::ClearFaults() {
    const SimBootOptions& o = d->options;
    SimBootOptions clean;
    clean.cpuType = o.cpuType;
    clean.idCode = o.idCode;
    clean.newRomVersion = o.newRomVersion;
    clean.appBitRateAfterRestart = o.appBitRateAfterRestart;
    clean.realTime = o.realTime;
    clean.pageProgramMs = o.pageProgramMs;
    clean.blockEraseMs = o.blockEraseMs;
    d->options = clean;
}

const SimBootOptions& SimBootProgram::Options() const {
    return d->options;
}
