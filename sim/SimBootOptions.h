#pragma once

#include <QByteArray>

class QCommandLineParser;

// Options of the MCU's boot program, fault injection included (all off by default).
struct SimBootOptions {
    int cpuType = 5;    // 5 RX231 ("8a02"), 6 RX630 ("7505"), 7 RX63T ("7n05")
    QByteArray idCode;  // 16 bytes: flash protected by this ID code; empty: unprotected
    // Faults (-1 = off)
    int refuseBlock = -1;         // block index k (type 5: k-th erase frame; others: block number)
    int refusePage = -1;          // n-th programming frame (counted from 0)
    int dropLinkAtPage = -1;      // the device server drops TCP at the n-th programming frame
    bool wrongCrc = false;        // 0x9F answers a wrong CRC
    int silentAfterCommand = -1;  // stops answering after this command code
    bool corruptInquiries = false;
    int delayMs = 0;                         // every answer delayed
    int corruptPage = -1;                    // n-th programmed page silently stored wrong
    QByteArray newRomVersion = "1.01.0000";  // the application's version after a restart
    int appBitRateAfterRestart = 0;          // 0: unchanged
    // More faults (off by default)
    bool noMatching = false;             // bit-rate matching never answered
    bool refuseDevice = false;           // device selection refused
    bool refuseBitRate = false;          // new bit rate refused
    bool noConfirmation = false;         // the 0x06 at the new speed is not answered
    bool noRestartEcho = false;          // 0x9D restarts without its echo
    bool noVersionAfterRestart = false;  // after a restart the application answers nothing
    int resetServerAtPage = -1;          // the device server resets at the n-th programming frame
    int powerCutAtPage = -1;             // the R/W loses power at the n-th programming frame (once)
    int delayCommand = -1;               // delayMs only for answers to this command code (-1: all)
    // Device timing, applied as answer delays only in the simulator's real-time mode.
    bool realTime = false;
    double pageProgramMs = 1.7;  // per 256-byte page
    double blockEraseMs = 5.7;   // per erase block

    static void AddOptions(QCommandLineParser& parser);
    static SimBootOptions FromParser(const QCommandLineParser& parser);
};
