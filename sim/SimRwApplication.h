#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

#include "SimUart.h"

class QCommandLineParser;

// Options of the R/W's own application firmware.
struct SimAppOptions {
    int bitRate = 19200;                   // 9600, 19200, 38400 or 115200
    QByteArray modelName = "N417W4   ";    // 9 characters
    QByteArray romVersion = "1.00.0000";   // 9 characters, before an update
    bool ignoreFirstModeSet = false;       // the first operating-mode set gets no answer
    bool shortAnswers = false;             // answers one byte shorter than the tool waits for
    bool silent = false;                   // answers at no speed at all
    bool noModelName = false;              // the model-name read gets no answer
    bool ignoreProgMode = false;           // the program-mode request gets no answer and no effect

    static void AddOptions(QCommandLineParser& parser);
    static SimAppOptions FromParser(const QCommandLineParser& parser);
};

// The R/W's application: answers the operating-mode set, the ROM version and model-name reads and
// the program-mode request; an accepted program-mode request hands the serial line to the boot
// program through `enterBoot`.
class SimRwApplication {
public:
    SimRwApplication(const SimAppOptions& options, SimUartOutput* out, std::function<void()> enterBoot);
    int UartBitRate() const;
    void SetBitRate(int bitRate);
    void SetRomVersion(const QByteArray& version9);
    QByteArray RomVersion() const;
    void OnByte(quint8 byte);
    void Reset();  // power-on: parser state cleared
    void SetSilent(bool silent);  // answers nothing (a fault that starts mid-run)
    void ClearFaults();           // every fault off; model, version and speed stay

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};
