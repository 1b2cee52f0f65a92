#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include "CliOptions.h"
#include "HostResult.h"

class CliUi;
class Rollout;
class TFlashWrRXCont;
class UpdateJournal;
class XPortEndpoint;

// A controller set up as the main window sets up its own: built-in image first, then the settings;
// `image`, when given, then replaces the buffer as a dropped file would have.
std::unique_ptr<TFlashWrRXCont> MakeController(const Options& o, CliUi& ui,
                                               const QByteArray* image = nullptr);

// Loads a firmware file as a dropped file would be; false when it did not load.
bool LoadFile(TFlashWrRXCont& cont, CliUi& ui, const QString& path);

// What every host's run of one command shares.
struct HostJob {
    const Options& o;
    const QByteArray* image;  // the file's image; nullptr: the built-in one
    UpdateJournal* journal;   // where every update records its stages (and the recovery looks)
    XPortEndpoint* udp;       // every speed change goes through it; nullptr: a socket of each one's own
    Rollout& rollout;         // told the host's stage and what its check found
};

// Checks the `index`-th host and, for `update`, updates it as the policy says (skip, dry run,
// version expected). Fills `r` as it goes; nothing escapes: an exception ends the host NG.
void RunHost(const HostJob& job, CliUi& ui, int index, HostResult& r);

// The log file of one R/W in --log-dir, named by its address and the time its run started.
QString LogFilePath(const QString& dir, const HostResult& r);

// The table after a run of several R/Ws. `wallSeconds` >= 0 adds the ROM versions and the total time.
QString SummaryTable(const QList<HostResult>& results, double wallSeconds = -1);
