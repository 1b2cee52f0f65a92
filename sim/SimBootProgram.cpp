/*
 * Emulates an RX MCU's serial boot program, one received byte at a time, for the simulator. OnByte
 * collects bytes at the current UART rate until ExpectedLength says a frame is whole. Handle then
 * checks the frame's sum and size byte, asks Accepts whether the current state takes the command,
 * and dispatches to one handler per command. Handlers answer through Ack, Refuse or Answer, which
 * end in Send and set the error that the status inquiry reports. The state walks from matching
 * through device, clock and bit-rate selection and the confirmation at the new speed into the
 * programming/erase wait, and Reset returns it to matching.
 */
#include "SimBootProgram.h"

#include "SimBootFlash.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "proto/BootFrame.h"

using namespace BootFrame;

namespace {
// The boot program's states, as its status inquiry reports them; before matching it has none.
constexpr quint8 kStMatching = 0x00;

// Error codes.
constexpr quint8 kErrNone = 0x00;
// Error codes go out as the second byte of a refusal and are kept in `error` for the next status
// inquiry.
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
constexpr quint8 kErrSyncConfirm = 0xFF;

constexpr int kMatchingBitRate = 19200;  // the device server's speed while the R/W enters boot mode
// Bit-rate limits in the selection frame's unit of 100 bps: 96 is 9600 bps and 1152 is 115200 bps.
constexpr int kMinRate100 = 96;
constexpr int kMaxRate100 = 1152;
constexpr quint8 kLockUnlocked = 0x40;  // read lock-bit status: bit 6 set means unlocked
constexpr quint8 kLockLocked = 0x00;
constexpr quint8 kDataAreaPresent = 0x21;
// A single memory read may ask for at most 65536 bytes.
constexpr quint32 kMaxRead = 0x10000;

// What differs between the three MCUs.
struct Device {
    // Compared byte for byte with the device selection's data, and reported by the
    // supported-device inquiry.
    const char* code;
    const char* name;
    quint8 selectAck;  // answer to the device selection
    quint8 readyAck;   // answer to 0x40 when no ID code is needed
    quint8 idAck;      // answer to an accepted ID code
    bool clockMode;    // clock mode selection before the bit rate; takes the input frequency
    // Handed to SimBootFlash, and consulted here for userBoot, numberedBlocks and dataAreaSize.
    SimBootFlash::Layout flash;
    // system and peripheral clock ranges in 0.01 MHz
    quint16 sysMin, sysMax, perMin, perMax;
};
// The RX231 has no clock-mode step. Its clocks range from 1.00 to 54.00 MHz for the system and
// 1.00 to 32.00 MHz for peripherals.
constexpr Device kRx231{"8a02",
                        "RX231",
                        kSelectDeviceAckRx231,
                        kProgEraseReadyRx231,
                        kAck,
                        false,
                        {false, false, 0x2000},
                        100,
                        5400,
                        100,
                        3200};
// The RX630 and RX63T differ only in code and name. Both select a clock mode and allow 8.00 to
// 100.00 MHz for the system and 8.00 to 50.00 MHz for peripherals.
constexpr Device kRx630{"7505", "RX630", kAck, kProgEraseReady, kIdCodeAck, true, {true, true, 0x8000}, 800,
                        10000,  800,     5000};
constexpr Device kRx63T{"7n05", "RX63T", kAck, kProgEraseReady, kIdCodeAck, true, {true, true, 0x8000}, 800,
                        10000,  800,     5000};
// The multiplication ratios accepted for both clocks, and listed in the same order by the ratio
// inquiry.
constexpr quint8 kRatios[] = {1, 2, 4, 8};
constexpr quint16 kMinInputFreq100 = 800;   // 8.00 MHz
constexpr quint16 kMaxInputFreq100 = 2000;  // 20.00 MHz

const Device& DeviceFor(int cpuType) {
    return cpuType == 6 ? kRx630 : cpuType == 7 ? kRx63T : kRx231;
}

// Sized commands are framed as code, size byte, data and checksum; ExpectedLength takes their
// length from the size byte.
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
    // Handle refuses a frame whose size byte differs from this value with a data-length error
    // before any handler sees the data.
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

// The pointer is valid only while the QByteArray stays alive and unmodified.
const quint8* U8(const QByteArray& bytes) {
    return reinterpret_cast<const quint8*>(bytes.constData());
}

}  // namespace

// Holds all of the boot program's state behind the shared pointer d, so copies of a SimBootProgram
// share one device.
struct SimBootProgram::Impl {
    // flash is built from device->flash, so device must stay declared before flash for the
    // initialisation order to hold.
    Impl(const SimBootOptions& o, SimFlash& userArea, SimUartOutput* output, std::function<void()> restart)
        : options(o),
          device(&DeviceFor(o.cpuType)),
          flash(userArea, device->flash),
          out(output),
          restartToApplication(std::move(restart)) {}

    // This is a private copy of the options: CutPower switches its power-cut fault off, and
    // ClearFaults replaces it.
    SimBootOptions options;
    const Device* device;
    SimBootFlash flash;
    // It is dereferenced for every answer, so it must point to a live output whenever a byte is
    // handled.
    SimUartOutput* out;
    std::function<void()> restartToApplication;
    // When this handler and powerCut are empty, the code falls back to dropping the connection and
    // to Reset.
    std::function<void()> resetServer;
    std::function<void()> powerCut;
    quint8 currentCode = 0;  // the command being answered (for the one-command delay fault)

    // State since the last reset.
    quint8 state = kStMatching;
    // Ack and Answer clear the error, and Refuse sets it; the status inquiry only reads it.
    quint8 error = kErrNone;
    // Only bytes arriving at this rate are framed; it changes right after an accepted bit-rate
    // selection.
    int uartRate = kMatchingBitRate;
    bool zeroEchoed = false;  // matching: a 0x00 was answered, 0x55 may follow
    bool confirmed = false;   // the 0x06 at the new bit rate came
    bool idPending = false;   // 0x16 was answered; waiting for the ID code
    // While false, Locked ignores every lock bit, so locked blocks can be erased and programmed.
    bool lockProtect = true;
    bool programUserBoot = false;
    // Once set, OnByte drops every byte until Reset.
    bool silent = false;
    // The programming and erase fault options count frames by this value; it is zeroed at each
    // selection.
    int framesInSequence = 0;  // programming or erase frames since the selection
    qint64 workCarryUs = 0;    // programming and erase time not yet applied as a delay
    // Bytes of the frame being received; OnByte hands them on and clears them once a frame is
    // whole.
    QByteArray rx;

    // ---------------------------------------------------------------- answers
    // `workMs`: the time the flash takes for this command (programming, erasing).
    void Send(const QByteArray& bytes, double workMs = 0) {
        // The delay applies to every answer when delayCommand is -1, or otherwise only to the
        // answer to that command code.
        int delay = options.delayCommand < 0 || options.delayCommand == currentCode ? options.delayMs : 0;
        if (workMs > 0)
            out->AddDeviceTimeMs(workMs);
        // With pageProgramMs 1.7, each page adds 1700 µs. The first answer is delayed 1 ms with
        // 700 µs carried, the second 2 ms with 400 µs carried, and the third 2 ms with 100 µs
        // carried.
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
    // A refusal is two bytes: the command's error response code, then the error.
    void Refuse(quint8 code, quint8 err) {
        error = err;
        const char bytes[] = {char(ErrorResponse(code)), char(err)};
        Send(QByteArray(bytes, 2));
    }
    void Answer(quint8 code, const QByteArray& data) {
        error = kErrNone;
        QByteArray frame = Inquiry(ResponseCode(code), data);
        // The last byte of the frame is its checksum; adding 1 makes the sum non-zero, and 0xFF
        // wraps to 0x00.
        if (options.corruptInquiries)
            frame.back() = char(frame.back() + 1);
        Send(frame);
    }
    // The first destructive step of an update: from now on the application may be incomplete.
    void MarkIncomplete() { flash.User().SetProgramComplete(false); }
    void Reset();
    void CutPower();

    // A block counts as locked only while protection is enabled and its lock bit is set.
    bool Locked(int block) const { return lockProtect && flash.LockBit(block); }

    // ---------------------------------------------------------------- the command set
    void Handle(const QByteArray& f);
    bool Accepts(quint8 code) const;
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
    // With the size byte 7 of a bit-rate selection, the frame is kShortHeader + 7 + 1 bytes, the
    // last byte being the checksum.
    const quint8 code = quint8(rx.at(0));
    if (IsSized(code))
        return rx.size() < kShortHeader ? 0 : kShortHeader + quint8(rx.at(1)) + 1;
    if (code == kProgram) {
        // The address sits in bytes 1 to 4. Once it can be read, the end address selects the short
        // end frame, and any other address a full page frame.
        if (rx.size() < kProgramEndLen - 1)
            return 0;
        return ReadBe32(U8(rx) + 1) == kEndAddress ? kProgramEndLen : kProgramFrameLen;
    }
    // Single-byte commands, and unknown codes too, so an unknown code reaches Handle and is
    // refused as a command error.
    return 1;
}

// Matching ignores a 0x55 that comes before any 0x00. After a 0x00, another byte answers a sync
// error but keeps zeroEchoed, so a fresh 0x55 can still succeed.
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
    // The state stays at matching until this point; from here on OnByte frames the bytes.
    state = kStatusWaitDevice;
    error = kErrNone;
    Send(QByteArray(1, char(kSyncOk)));
    // Handled here because OnByte's silence check runs only after framed commands.
    if (options.silentAfterCommand == kSyncByte)
        silent = true;
}

// The checks run in a fixed order: sum, then size byte, then the state. So a frame with a bad
// checksum is refused with a sum error even where its command would not be accepted.
void SimBootProgram::Impl::Handle(const QByteArray& f) {
    const quint8 code = quint8(f.at(0));
    const bool sized = IsSized(code);
    // A whole frame, checksum included, adds up to 0.
    if ((sized || code == kProgram) && Sum(f) != 0)
        return Refuse(code, kErrSum);
    if (sized && quint8(f.at(1)) != DataSize(code))
        return Refuse(code, kErrDataLen);
    // The data excludes the header and the trailing checksum; unsized commands get none.
    const QByteArray data = sized ? f.mid(kShortHeader, f.size() - kShortHeader - 1) : QByteArray();

    if (!Accepts(code))
        return Refuse(code, kErrCommand);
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
            return Inquire(code);
        case kSelectDevice:
            return SelectDevice(data);
        case kSelectClockMode:
            return SelectClockMode(data);
        case kSelectBitRate:
            return SelectBitRate(data);
        // The 0x06 at the new bit rate is the confirmation; it is accepted only once, so a second
        // one is a command error.
        case kAck:
            if (options.noConfirmation)
                return;  // heard nothing it could take for the confirmation
            confirmed = true;
            return Ack();
        case kEnterProgErase:
            return EnterProgErase();
        case kCheckIDCode:
            return CheckId(data);
        case kSelUserBootProg:
        case kSelUserProg:
            return SelectProgramming(code);
        case kSelErase:
            return SelectErase();
        case kSumUserBoot:
        case kSumUserArea:
        case kSumDataArea:
            return SumCheck(code);
        case kBlankUserBoot:
        case kBlankUserArea:
            return BlankCheck(code);
        case kReadMemory:
        case kReadMemoryAlt:
            return ReadMemory(code, data);
        case kReadLockBit:
        case kProgLockBit:
            return LockBit(code, data);
        case kEnableLockBit:
        case kDisableLockBit:
            // Acknowledged in both cases, and kept until Reset.
            lockProtect = code == kEnableLockBit;
            return Ack();
        case kProgram:
            return Program(f);
        case kEraseBlock:
            return EraseBlock(data);
        // Accepts returns true only for codes that have a case above or for kEraseBlockAt, so
        // nothing else reaches this point.
        default:  // kEraseBlockAt
            return EraseBlockAt(data);
    }
}

// Whether the state the boot program stands in takes `code`: each command only where its sequence
// puts it, everything else is refused as a command error. The status inquiry is answered in every
// state once matched.
bool SimBootProgram::Impl::Accepts(quint8 code) const {
    // At the new bit rate nothing but the confirmation counts until it has come.
    const bool confirmedTransition = state == kStatusWaitTransition && confirmed;
    // For example, in state kStatusWaitBitRate only the status inquiry, the inquiries and the
    // bit-rate selection pass.
    switch (code) {
        case kInqBootStatus:
            return true;
        case kInqSupportDevice:
            // The supported-device inquiry also works before a device is selected, unlike the
            // other inquiries.
            return state == kStatusWaitDevice || state == kStatusWaitClock || state == kStatusWaitBitRate ||
                   (confirmedTransition && !idPending);
        case kInqClockMode:
        case kInqMulRatio:
        case kInqOpFreq:
        case kInqUserBootArea:
        case kInqUserArea:
        case kInqProgSize:
        case kInqDataArea:
        case kInqDataAreaInfo:
            // What the device offers is told once it is selected.
            return state == kStatusWaitClock || state == kStatusWaitBitRate ||
                   (confirmedTransition && !idPending);
        case kSelectDevice:
            return state == kStatusWaitDevice;
        case kSelectClockMode:
            return state == kStatusWaitClock;
        case kSelectBitRate:
            return state == kStatusWaitBitRate;
        case kAck:
            return state == kStatusWaitTransition && !confirmed;
        case kEnterProgErase:
            // Also while the ID code it asked for has not come: asked again, it asks again.
            return confirmedTransition;
        case kCheckIDCode:
            // The ID code is taken only after 0x40 asked for it, and only until it matches.
            return confirmedTransition && idPending;
        case kSelUserBootProg:
        case kSelUserProg:
        case kSelErase:
        case kSumUserBoot:
        case kSumUserArea:
        case kSumDataArea:
        case kBlankUserBoot:
        case kBlankUserArea:
        case kReadMemory:
        case kReadMemoryAlt:
        case kReadLockBit:
        case kProgLockBit:
        case kEnableLockBit:
        case kDisableLockBit:
        case kFlashCrc:
        case kRestart:
            // All of these come only from the programming/erase wait state, which is reached after
            // the 0x40 command, or after the ID code when one is set.
            return state == kStatusProgEraseWait;
        case kProgram:
            return state == kStatusWaitProgData;
        case kEraseBlock:
        case kEraseBlockAt:
            return state == kStatusWaitEraseBlock;
        default:
            return false;
    }
}

// The status inquiry builds its frame itself rather than going through Answer, because Answer
// would clear the error it reports.
void SimBootProgram::Impl::Status() {
    // Reports the error of the command before; asking does not clear it.
    const char bytes[] = {char(state), char(error)};
    QByteArray frame = Inquiry(ResponseCode(kInqBootStatus), QByteArray(bytes, 2));
    if (options.corruptInquiries)
        frame.back() = char(frame.back() + 1);
    Send(frame);
}

// The answer is the echoed code and a big-endian CRC, with no inquiry frame. The fault flips the
// CRC's top bit.
void SimBootProgram::Impl::FlashCrc() {
    quint16 crc = flash.User().Crc();
    if (options.wrongCrc)
        crc = quint16(crc ^ 0x8000);
    error = kErrNone;
    Send(QByteArray(1, char(kFlashCrc)) + Be16(crc));
}

// The echo goes out before the callback, so it leaves in the boot program's state; with
// noRestartEcho only the restart happens.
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
            // The answer is a device count of 1, a length byte, then code and name. For the RX231
            // that is "8a02" followed by "RX231".
            data = QByteArray(1, 1) + char(kDeviceCodeSize + name.size()) + device->code + name;
            break;
        }
        case kInqClockMode:
            data = QByteArray(1, 0);
            break;  // mode 0 only
        case kInqMulRatio:
            // Two clocks, each a count of 4 followed by ratios 1, 2, 4 and 8; the clock count 2 is
            // prepended last.
            for (int clock = 0; clock < 2; ++clock)
                data += char(std::size(kRatios)) + QByteArray(reinterpret_cast<const char*>(kRatios), 4);
            data.prepend(char(2));
            break;
        case kInqOpFreq:
            // The answer is the clock count 2, then the system and peripheral minimum and maximum
            // as big-endian 16-bit values.
            data = QByteArray(1, 2) + Be16(device->sysMin) + Be16(device->sysMax) + Be16(device->perMin) +
                   Be16(device->perMax);
            break;
        case kInqUserBootArea:
            // Devices without a user boot area answer a count of 0.
            data = device->flash.userBoot
                       ? QByteArray(1, 1) + Be32(SimBootFlash::kUserBootStart) +
                             Be32(SimBootFlash::kUserBootStart + SimBootFlash::kUserBootSize - 1)
                       : QByteArray(1, 0);
            break;
        case kInqUserArea:
            // The user area runs from the flash's ROM start up to kEnd.
            data = QByteArray(1, 1) + Be32(flash.User().RomStart()) + Be32(SimBootFlash::kEnd);
            break;
        case kInqProgSize:
            data = Be16(kPageSize);
            break;
        case kInqDataArea:
            data = QByteArray(1, char(kDataAreaPresent));
            break;
        default:  // kInqDataAreaInfo
            data = QByteArray(1, 1) + Be32(SimBootFlash::kDataAreaStart) +
                   Be32(SimBootFlash::kDataAreaStart + device->flash.dataAreaSize - 1);
            break;
    }
    Answer(code, data);
}

void SimBootProgram::Impl::SelectDevice(const QByteArray& data) {
    // Refused with a device-code error on a wrong code or when the refuse-device fault is set.
    if (data != QByteArray(device->code) || options.refuseDevice)
        return Refuse(kSelectDevice, kErrDeviceCode);
    state = device->clockMode ? kStatusWaitClock : kStatusWaitBitRate;
    Ack(device->selectAck);
}

void SimBootProgram::Impl::SelectClockMode(const QByteArray& data) {
    // Only clock mode 0 exists, which is the one the clock-mode inquiry offers.
    if (quint8(data.at(0)) != 0)
        return Refuse(kSelectClockMode, kErrClockMode);
    state = kStatusWaitBitRate;
    Ack();
}

// The data carries the rate/100 in bytes 0 and 1, the input frequency in 0.01 MHz in bytes 2 and
// 3, a clock count that must be 2, then the system and peripheral ratios.
void SimBootProgram::Impl::SelectBitRate(const QByteArray& data) {
    const quint8* d = U8(data);
    const int rate100 = d[0] << 8 | d[1];
    const int freq100 = d[2] << 8 | d[3];
    const auto validRatio = [](quint8 r) {
        return std::find(std::begin(kRatios), std::end(kRatios), r) != std::end(kRatios);
    };
    // For example, a rate of 0x0480 = 1152 is 115200 bps and is accepted; 0x0060 = 96 is the
    // lowest rate allowed.
    if (rate100 < kMinRate100 || rate100 > kMaxRate100 || options.refuseBitRate)
        return Refuse(kSelectBitRate, kErrBitRate);
    if (d[4] != 2 || !validRatio(d[5]) || !validRatio(d[6]))
        return Refuse(kSelectBitRate, kErrRatio);
    // The RX231 runs from its internal clock: the frequency field is not looked at.
    if (device->clockMode) {
        if (freq100 < kMinInputFreq100 || freq100 > kMaxInputFreq100)
            return Refuse(kSelectBitRate, kErrInputFreq);
        // A 12.00 MHz input (1200) with ratio 8 gives 9600 system, within 800 to 10000. With
        // peripheral ratio 8 it also gives 9600, above 5000, so the frame is refused with an
        // operating-frequency error.
        const int sys = freq100 * d[5];
        const int per = freq100 * d[6];
        if (sys < device->sysMin || sys > device->sysMax || per < device->perMin || per > device->perMax)
            return Refuse(kSelectBitRate, kErrOpFreq);
    }
    // Acknowledged at the old speed; everything after at the new one.
    Ack();
    // The rate becomes rate100 × 100, e.g. 1152 gives 115200; from now on OnByte drops any byte
    // not arriving at this rate.
    uartRate = rate100 * 100;
    state = kStatusWaitTransition;
    // The confirmation must come again at the new rate before Accepts lets anything but the status
    // inquiry through.
    confirmed = false;
}

// With an ID code set, the state stays at the transition and idPending opens the ID code check.
void SimBootProgram::Impl::EnterProgErase() {
    if (!options.idCode.isEmpty()) {
        idPending = true;
        return Ack(kIdCodeRequired);
    }
    state = kStatusProgEraseWait;
    Ack(device->readyAck);
}

void SimBootProgram::Impl::CheckId(const QByteArray& data) {
    // On a mismatch idPending stays set, so the ID code can be sent again.
    if (data != options.idCode)
        return Refuse(kCheckIDCode, kErrIdCode);
    idPending = false;
    state = kStatusProgEraseWait;
    Ack(device->idAck);
}

void SimBootProgram::Impl::SelectProgramming(quint8 code) {
    // Selecting the user boot area is refused on devices that have none.
    if (code == kSelUserBootProg && !device->flash.userBoot)
        return Refuse(code, kErrSelect);
    programUserBoot = code == kSelUserBootProg;
    framesInSequence = 0;
    state = kStatusWaitProgData;
    Ack();
}

void SimBootProgram::Impl::SelectErase() {
    framesInSequence = 0;
    state = kStatusWaitEraseBlock;
    Ack();
}

void SimBootProgram::Impl::Program(const QByteArray& frame) {
    const quint32 address = ReadBe32(U8(frame) + 1);
    if (address == kEndAddress) {
        state = kStatusProgEraseWait;
        // Only the end of user-area programming marks the application complete.
        if (!programUserBoot)
            flash.User().SetProgramComplete(true);
        return Ack();
    }
    // The index counts every page frame since the selection, the refused ones included, starting
    // at 0.
    const int page = framesInSequence++;
    // The faults are checked in a fixed order: drop, refuse, server reset, power cut. When two
    // faults name the same page, only the first one acts.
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
    if (page == options.powerCutAtPage)
        return CutPower();
    const quint8* data = U8(frame) + 5;
    const SimBootFlash::PageCheck check = flash.CheckPage(programUserBoot, address, data);
    // An address error comes before the lock check, and the lock check before the not-erased
    // check.
    if (check == SimBootFlash::PageCheck::BadAddress)
        return Refuse(kProgram, kErrAddress);
    if (!programUserBoot && Locked(flash.BlockOf(address)))
        return Refuse(kProgram, kErrWrite);
    if (check == SimBootFlash::PageCheck::NotErased)
        return Refuse(kProgram, kErrNotErased);
    // The application is marked incomplete only once the page will really be written, so a refused
    // frame leaves it as it was.
    if (!programUserBoot)
        MarkIncomplete();
    // The last argument makes the page be stored wrongly without the answer showing it.
    flash.ProgramPage(programUserBoot, address, data, page == options.corruptPage);
    Ack(kAck, options.pageProgramMs);
}

void SimBootProgram::Impl::CutPower() {
    // Once per run: the R/W that comes back is the one a recovery then re-writes.
    options.powerCutAtPage = -1;
    // The cut comes while this page is being written: the pages before it stay, and even at the
    // first page the programming is left unfinished.
    if (!programUserBoot)
        MarkIncomplete();
    // The connection drops first; then the power-cut handler runs, or Reset when none is set.
    out->DropConnection();
    if (powerCut)
        powerCut();
    else
        Reset();
}

void SimBootProgram::Impl::EraseBlock(const QByteArray& data) {
    const int n = quint8(data.at(0));
    // The end marker ends the erase sequence without counting as a frame.
    if (n == kEraseEndBlock)
        return EndErase();
    quint32 start = 0, size = 0;
    // Numbered erase is refused with a block-number error on devices that erase by address, and
    // for numbers NumberedBlock does not know.
    if (!device->flash.numberedBlocks || !SimBootFlash::NumberedBlock(n, start, size))
        return Refuse(kEraseBlock, kErrBlockNo);
    // A refused erase frame is counted too, so refuse-block names the frame's position only on the
    // RX231 path; here it is compared with n.
    ++framesInSequence;
    if (n == options.refuseBlock || Locked(n))
        return Refuse(kEraseBlock, kErrErase);
    MarkIncomplete();
    flash.EraseBlock(n, start, size);
    Ack(kAck, options.blockEraseMs);
}

void SimBootProgram::Impl::EraseBlockAt(const QByteArray& data) {
    const quint32 address = ReadBe32(U8(data));
    if (address == kEndAddress)
        return EndErase();
    if (device->flash.numberedBlocks)
        return Refuse(kEraseBlockAt, kErrCommand);
    // k counts this frame before the address check, so a misaligned frame still uses up an index.
    const int k = framesInSequence++;
    // The address must start a whole erase block that lies inside the user area.
    if (address % SimBootFlash::kType5BlockSize != 0 ||
        !flash.InUserArea(address, SimBootFlash::kType5BlockSize))
        return Refuse(kEraseBlockAt, kErrAddress);
    const int block = flash.BlockOf(address);
    if (k == options.refuseBlock || Locked(block))
        return Refuse(kEraseBlockAt, kErrErase);
    MarkIncomplete();
    flash.EraseBlock(block, address, SimBootFlash::kType5BlockSize);
    Ack(kAck, options.blockEraseMs);
}

void SimBootProgram::Impl::EndErase() {
    state = kStatusProgEraseWait;
    Ack();
}

void SimBootProgram::Impl::ReadMemory(quint8 code, const QByteArray& data) {
    const quint8* d = U8(data);
    const quint8 area = d[0];
    // The data holds the area in byte 0, the address in bytes 1 to 4 and the size in bytes 5 to 8,
    // all big-endian.
    const quint32 address = ReadBe32(d + 1);
    const quint32 size = ReadBe32(d + 5);
    if (size == 0 || size > kMaxRead)
        return Refuse(code, kErrDataLen);
    const bool user = area == kUserArea;
    QByteArray read;
    // Area 0 reads the user boot area, and only on devices that have one.
    if (!user && !(area == 0x00 && device->flash.userBoot))
        return Refuse(code, kErrAddress);
    if (!flash.Read(!user, address, size, read))
        return Refuse(code, kErrAddress);
    error = kErrNone;
    // The answer always carries kReadMemory, even for kReadMemoryAlt.
    Send(Long(kReadMemory, read));
}

void SimBootProgram::Impl::LockBit(quint8 code, const QByteArray& data) {
    // Only the low three address bytes travel; the user area lies at the top of the address space.
    const quint32 address = 0xFF000000u | (ReadBe32(U8(data)) & 0x00FFFFFFu);
    const int block = flash.BlockOf(address);
    if (block < 0)
        return Refuse(code, kErrAddress);
    // Lock bits are set whatever lockProtect says; lockProtect only decides whether they are
    // obeyed.
    if (code == kProgLockBit) {
        flash.SetLockBit(block);
        return Ack();
    }
    error = kErrNone;
    // The answer is 0x00 for a locked block and 0x40 for an unlocked one.
    Send(QByteArray(1, char(flash.LockBit(block) ? kLockLocked : kLockUnlocked)));
}

void SimBootProgram::Impl::BlankCheck(quint8 code) {
    // Any blank-check code other than the user-area one checks the user boot area.
    if (!flash.Blank(code != kBlankUserArea))
        return Refuse(code, kErrNotErased);
    Ack();
}

void SimBootProgram::Impl::SumCheck(quint8 code) {
    // The sum is answered as a big-endian 32-bit value in an inquiry frame.
    const quint32 sum = code == kSumDataArea ? flash.DataAreaSum() : flash.Sum(code != kSumUserArea);
    Answer(code, Be32(sum));
}

// ------------------------------------------------------------------------------------------------

SimBootProgram::SimBootProgram(const SimBootOptions& options, SimFlash& flash, SimUartOutput* out,
                               std::function<void()> restartToApplication)
    : d(std::make_shared<Impl>(options, flash, out, std::move(restartToApplication))) {}

// Tells the caller the rate the next bytes must arrive at.
int SimBootProgram::UartBitRate() const {
    return d->uartRate;
}

void SimBootProgram::OnByte(quint8 byte, int lineBitRate) {
    Impl& s = *d;
    if (s.silent)
        return;
    // Matching gets raw bytes, with no framing and no checksum.
    if (s.state == kStMatching)
        return s.HandleMatching(byte, lineBitRate);
    // At another speed the UART sees framing errors, not bytes.
    if (lineBitRate != s.uartRate)
        return;
    s.rx.append(char(byte));
    const int need = s.ExpectedLength();
    // Bytes stay in rx until the frame is whole; a length of 0 means the frame cannot be measured
    // yet.
    if (need == 0 || s.rx.size() < need)
        return;
    // rx is copied and cleared before Handle, so a Reset from a handler, such as a power cut,
    // cannot lose bytes of the next frame.
    const QByteArray frame = s.rx;
    s.rx.clear();
    s.currentCode = quint8(frame.at(0));
    s.Handle(frame);
    // The check runs after Handle, so the named command is still answered and only the bytes after
    // it are ignored.
    if (quint8(frame.at(0)) == s.options.silentAfterCommand)
        s.silent = true;
}

// Reset keeps the options and the flash contents; only the protocol state returns to matching at
// 19200 bps.
void SimBootProgram::Impl::Reset() {
    state = kStMatching;
    error = kErrNone;
    uartRate = kMatchingBitRate;
    zeroEchoed = confirmed = idPending = programUserBoot = silent = false;
    lockProtect = true;
    framesInSequence = 0;
    workCarryUs = 0;
    rx.clear();
}

void SimBootProgram::Reset() {
    d->Reset();
}

void SimBootProgram::SetServerResetHandler(std::function<void()> reset) {
    d->resetServer = std::move(reset);
}

void SimBootProgram::SetPowerCutHandler(std::function<void()> powerCut) {
    d->powerCut = std::move(powerCut);
}

// Every fault is switched off, while the device type, ID code, post-restart behaviour and timing
// are kept. The device pointer is not recomputed.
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
