#pragma once

#include <QHostAddress>
#include <QString>

#include "SimBootProgram.h"
#include "SimRwApplication.h"
#include "SimXPortConfig.h"

class QCommandLineParser;

// Options of the device server itself and of the simulator as a whole.
struct SimServerOptions {
    QHostAddress address{QStringLiteral("127.0.0.2")};  // TCP tunnel and UDP configuration port
    quint16 port = 10777;                               // TCP tunnel; 0 picks a free port
    quint16 udpPort = 30718;                            // UDP configuration port; 0: none
    int selector = 0x1;      // serial speed selector at power-on (0x1 = 19200 bit/s)
    bool realTime = false;   // serial bytes cross no faster than bit rate / 10 per second
    QString transcriptPath;  // every chunk that crosses the serial line, as text (empty: none)
    QString flashIn;         // flash content and completion flag loaded at start (empty: erased)
    QString flashOut;        // ... and saved there at exit (empty: not saved)
    // Cuts after the n-th byte the R/W received on its serial line (from 1; -1 = off), once:
    int dropLinkAtByte = -1;  // the TCP tunnel drops; the R/W keeps its state
    int powerCutAtByte = -1;  // the R/W and the device server lose power and come back

    static void AddOptions(QCommandLineParser& parser);
    // `error` receives a message for a value that cannot be used (and the result is then unusable).
    static SimServerOptions FromParser(const QCommandLineParser& parser, QString* error = nullptr);
};

// Everything the simulator can be told: the device server, the R/W's application, its boot
// program and the device server's configuration port.
struct SimOptions {
    SimServerOptions server;
    SimAppOptions app;
    SimBootOptions boot;
    SimXPortOptions xport;

    static void AddOptions(QCommandLineParser& parser);
    static SimOptions FromParser(const QCommandLineParser& parser, QString* error = nullptr);
};

// Serial speed selector of the device server's configuration record -> bit rate. A selector that
// no speed code produces runs the port at 19200 bit/s, the device server's factory speed.
int SimSelectorBitRate(int selector);
// Bit rate -> selector; 0x1 (19200 bit/s) for a rate without one.
int SimBitRateSelector(int bitRate);
