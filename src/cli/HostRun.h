#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

#include "CliOptions.h"

class CliUi;
class TFlashWrRXCont;
class XPortEndpoint;

// A controller set up as the main window sets up its own: built-in image first, then the settings;
// `image`, when given, then replaces the buffer as a dropped file would have.
std::unique_ptr<TFlashWrRXCont> MakeController(const Options& o, CliUi& ui,
                                               const QByteArray* image = nullptr);

// Loads a firmware file as a dropped file would be; false when it did not load.
bool LoadFile(TFlashWrRXCont& cont, CliUi& ui, const QString& path);

// What one R/W's run left for the summary and the report.
struct HostResult {
    HostEntry host;
    bool ok = false;
    QString failedStage;  // "check", "image", or the update's stage name; empty when OK
    QString model;
    QString romBefore;  // as the check read it
    QString romAfter;   // as the restarted R/W told it
    QDateTime start;
    QDateTime end;
    double seconds = 0;
    QString Label() const { return QStringLiteral("%1:%2").arg(host.address).arg(host.port); }
};

// Checks one R/W and, for `update`, updates it. Fills `r` as it goes, so a run ended by an exception
// still says how far it came. `udp`: the configuration endpoint every speed change goes through
// (nullptr: a socket of its own for each, as the window does).
void RunHost(const Options& o, CliUi& ui, const HostEntry& host, const QByteArray* image, HostResult& r,
             XPortEndpoint* udp = nullptr);

// The log file of one R/W in --log-dir, named by its address and the time its run started.
QString LogFilePath(const QString& dir, const HostResult& r);

// The table after a run of several R/Ws. `wallSeconds` >= 0 adds the ROM versions and the total time.
QString SummaryTable(const QList<HostResult>& results, double wallSeconds = -1);

// The --report file's text: a header and one row per R/W, UTF-8 with a byte-order mark.
QByteArray ReportCsv(const QList<HostResult>& results);
