#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "Types.h"
#include "rollout/HostResult.h"
#include "rollout/RolloutPolicy.h"
#include "workflow/FirmUpdate.h"

// 0 every R/W OK (or skipped by policy), 1 some NG, 2 bad usage or a file that cannot be read or
// written, 3 the run stopped before every R/W was tried (interrupt, canary, failure limit).
enum ExitCode { kExitOk = 0, kExitNg = 1, kExitUsage = 2, kExitStopped = 3 };

// Bad usage: the message goes to standard error and the program ends with kExitUsage.
struct UsageError {
    QString text;
    bool pointHelp = true;  // false for a file that cannot be read: --help cannot help with that
};

struct Options {
    QString command;
    QList<HostEntry> hosts;
    QString image;
    QString imageArg;  // the `image` command's file
    QString out;
    bool rewrite = false;
    bool debug = false, tx = false, rx = false;
    tagMCUPara para;
    FirmUpdateSettings settings;
    int socketTimeout = 0;
    int testPauseMs = -1;  // VQ7_TEST_PAUSE_MS; -1: the program's own pauses
    int parallel = 1;      // R/Ws checked and updated at once; 1: one after another
    QString logDir;        // one full log file per R/W there (empty: none)
    QString report;        // CSV file with one row per R/W (empty: none)
    RolloutPolicy policy;
    QString retryFailed;    // the report the hosts were taken from (empty: none)
    bool noResume = false;  // no recovery of an update that was cut off
    // `journal`: only this address (empty: all) and port (0: any); JSON instead of a table.
    QString journalHost;
    int journalPort = 0;
    bool json = false;
    bool builtin = false;  // `image --builtin`: the built-in image instead of a file
};

// The firmware files the program reads, by extension: "a .hex (Intel HEX) or .mot (Motorola S-record)
// file". Throws UsageError (exit 2) naming `option` for any other file, and for one that is missing.
void CheckFirmwareFile(const QString& option, const QString& path);

// `text` as a number from `lo` to `hi`; throws UsageError naming the option `what` otherwise.
int ParseInt(const QString& text, const char* what, int lo, int hi);

// The command line (program name first) as options; throws UsageError. --help prints and exits.
// Options given that the chosen CPU does not use are warned of on standard error.
Options ParseOptions(const QStringList& args);
