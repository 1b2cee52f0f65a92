#pragma once

#include <QString>
#include <QStringList>

#include "scan/ScanTargets.h"

// `scan RANGE... [--hosts FILE] [--force] [--check] [--csv FILE] [--json] [--write-hosts FILE]`:
// finds the device servers among the addresses (their configuration port's read-only query), then,
// with --check, the R/W behind each one.
struct ScanOptions {
    ScanTargets targets;
    bool check = false;
    bool json = false;
    bool debug = false;
    QString csv;         // a CSV file of the rows (empty: none)
    QString writeHosts;  // a hosts file for `update --hosts` (empty: none)
    int parallel = 8;    // searches at once for --check
    int port = -1;       // the tunnel port for --check; -1: by address, as the connection dialog
    int socketTimeout = 0;
    int testPauseMs = -1;  // VQ7_TEST_PAUSE_MS; -1: the program's own pauses
};

// Whether the command line (program name first) asks for a scan.
bool IsScanCommand(const QStringList& args);
// The scan's options; throws UsageError (a range that is none, too many addresses without --force).
// --help prints and exits.
ScanOptions ParseScanOptions(const QStringList& args);
// Runs the scan and prints its table (or JSON); `terminal`: standard error shows progress in place.
// Returns the exit status: 0 device servers found, 1 none found (or one left at another speed),
// 2 a file that cannot be written or the configuration port held elsewhere, 3 interrupted.
int RunScan(const ScanOptions& o, bool terminal);
