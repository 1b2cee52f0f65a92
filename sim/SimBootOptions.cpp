/*
 * Registers the simulated boot program's command-line switches on a QCommandLineParser and turns
 * the parsed result back into a SimBootOptions value. AddOptions must run on the parser before it
 * parses, and FromParser reads the same names afterwards. Both go through the shared name
 * constants in the anonymous namespace, so a switch's name lives in one place. A field whose
 * switch is absent keeps the struct's own default: -1 for a fault that is off, false for a flag.
 */
#include "SimBootOptions.h"

#include <QCommandLineParser>

namespace {
// Options on the command line.
const QString kOptCpu = QStringLiteral("cpu-type");
const QString kOptIdCode = QStringLiteral("id-code");
const QString kOptRefuseBlock = QStringLiteral("refuse-block");
const QString kOptRefusePage = QStringLiteral("refuse-page");
// Every switch that takes a frame index n counts from 0, restarting at each programming or erase
// selection in SimBootProgram.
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
const QString kOptPowerCutAtPage = QStringLiteral("power-cut-at-page");
// Narrows which answers get the answer-delay; it does not change the delay's length.
const QString kOptDelayCommand = QStringLiteral("delay-command");
}  // namespace

// An option given a value name takes an argument, and one without is a plain flag. The fourth
// argument repeats the struct's default for the help text and for value(). FromParser reads a
// value only when isSet, so these defaults and the struct's must be kept in step by hand.
void SimBootOptions::AddOptions(QCommandLineParser& parser) {
    // SimBootProgram's device lookup turns any number but 6 or 7 into the RX231, so an unknown
    // type does not fail here.
    parser.addOption({kOptCpu, QStringLiteral("MCU type: 5 RX231 (default), 6 RX630, 7 RX63T."),
                      QStringLiteral("type"), QStringLiteral("5")});
    // Stored as Latin-1 bytes and compared byte for byte with the ID code frame's data, so text of
    // another length never matches. Any non-empty text makes entering programming mode ask for the
    // code.
    parser.addOption(
        {kOptIdCode,
         QStringLiteral("Protect the flash with this 16-character ID code (default: unprotected)."),
         QStringLiteral("text")});
    // On the RX231 k counts erase frames since the erase selection; on the other types it is
    // compared with the block number the frame carries.
    parser.addOption({kOptRefuseBlock,
                      QStringLiteral("Refuse the erase of block k (RX231: the k-th erase frame)."),
                      QStringLiteral("k")});
    parser.addOption(
        {kOptRefusePage, QStringLiteral("Refuse the n-th programming frame (from 0)."), QStringLiteral("n")});
    parser.addOption({kOptDropAtPage, QStringLiteral("Drop the TCP link at the n-th programming frame."),
                      QStringLiteral("n")});
    parser.addOption({kOptWrongCrc, QStringLiteral("Answer a wrong flash CRC.")});
    // Parsed as hexadecimal: "9D" gives 0x9D. The command is still answered, and only later bytes
    // are ignored.
    parser.addOption({kOptSilentAfter, QStringLiteral("Stop answering after this command code (hex)."),
                      QStringLiteral("code")});
    parser.addOption({kOptCorruptInq, QStringLiteral("Corrupt the checksum of every inquiry answer.")});
    parser.addOption({kOptDelay, QStringLiteral("Delay every boot-mode answer by this many ms (default 0)."),
                      QStringLiteral("ms"), QStringLiteral("0")});
    parser.addOption({kOptCorruptPage, QStringLiteral("Store the n-th programmed page wrongly, silently."),
                      QStringLiteral("n")});
    parser.addOption(
        {kOptNewVersion,
         QStringLiteral("ROM version the application reports after a restart (default 1.01.0000)."),
         QStringLiteral("text"), QStringLiteral("1.01.0000")});
    // The value is passed on as given; nothing here checks it against the four listed rates.
    parser.addOption(
        {kOptAppRate,
         QStringLiteral(
             "Application bit rate after a restart: 9600, 19200, 38400 or 115200 (default 0: unchanged)."),
         QStringLiteral("bps"), QStringLiteral("0")});
    // These times are always added to the output's device time, and they delay answers only in
    // real-time mode.
    parser.addOption({kOptPageMs,
                      QStringLiteral("Programming time per page in real-time mode, ms (default 1.7)."),
                      QStringLiteral("ms"), QStringLiteral("1.7")});
    parser.addOption({kOptEraseMs,
                      QStringLiteral("Erase time per block in real-time mode, ms (default 5.7)."),
                      QStringLiteral("ms"), QStringLiteral("5.7")});
    parser.addOption({kOptNoMatching, QStringLiteral("Bit-rate matching is never answered.")});
    parser.addOption({kOptRefuseDevice, QStringLiteral("Refuse the device selection.")});
    parser.addOption({kOptRefuseBitRate, QStringLiteral("Refuse the new bit rate.")});
    parser.addOption(
        {kOptNoConfirmation, QStringLiteral("Do not answer the confirmation at the new speed.")});
    parser.addOption({kOptNoRestartEcho, QStringLiteral("Restart without echoing 0x9D.")});
    parser.addOption(
        {kOptNoVersionAfter, QStringLiteral("After a restart the application answers nothing.")});
    parser.addOption({kOptResetAtPage,
                      QStringLiteral("The device server resets at the n-th programming frame."),
                      QStringLiteral("n")});
    parser.addOption({kOptPowerCutAtPage,
                      QStringLiteral("The R/W loses power at the n-th programming frame (once per run)."),
                      QStringLiteral("n")});
    parser.addOption(
        {kOptDelayCommand,
         QStringLiteral("Apply --answer-delay only to answers to this command code (hex; default: all)."),
         QStringLiteral("code")});
}

// Starts from a default-constructed struct, so each field not touched below keeps its default.
SimBootOptions SimBootOptions::FromParser(const QCommandLineParser& parser) {
    SimBootOptions o;
    // QString::toInt gives 0 for text that is not a number. For example, "--refuse-page=x" becomes
    // 0 and refuses the first frame.
    const auto intOr = [&](const QString& name, int fallback) {
        return parser.isSet(name) ? parser.value(name).toInt() : fallback;
    };
    o.cpuType = intOr(kOptCpu, o.cpuType);
    if (parser.isSet(kOptIdCode))
        o.idCode = parser.value(kOptIdCode).toLatin1();
    o.refuseBlock = intOr(kOptRefuseBlock, o.refuseBlock);
    o.refusePage = intOr(kOptRefusePage, o.refusePage);
    o.dropLinkAtPage = intOr(kOptDropAtPage, o.dropLinkAtPage);
    // Flags take isSet directly, so an absent switch always means false.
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
    o.powerCutAtPage = intOr(kOptPowerCutAtPage, o.powerCutAtPage);
    if (parser.isSet(kOptDelayCommand))
        o.delayCommand = parser.value(kOptDelayCommand).toInt(nullptr, 16);
    // realTime has no switch here; it stays false unless the caller sets it on the returned value.
    return o;
}
