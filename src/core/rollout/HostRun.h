#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include "Types.h"
#include "rollout/HostResult.h"
#include "rollout/RolloutPolicy.h"
#include "workflow/FirmUpdate.h"

class HostUi;
class Rollout;
class TFlashWrRXCont;
class UpdateJournal;
class XPortEndpoint;

// How every R/W of a roll-out is checked and updated, as the command line or the fleet window set it.
struct RolloutSettings {
    bool update = true;           // false: the check only
    bool rewrite = false;         // re-write mode from the start (one R/W the user set up by hand)
    bool noResume = false;        // no recovery of an update that was cut off
    bool debug = false;           // the debug display: every log line shown
    bool tx = false, rx = false;  // dumps of the bytes sent and received
    tagMCUPara para;
    FirmUpdateSettings firmUpdate;
    int socketTimeout = 0;  // 0: the controller's own
    int testPauseMs = -1;   // VQ7_TEST_PAUSE_MS; -1: the program's own pauses
    QString imageName;      // the file the image came from, for the journal (empty: built-in)
    QString logDir;         // one full log file per R/W there (empty: none)
    RolloutPolicy policy;
};

// A controller set up as the main window sets up its own: built-in image first, then the settings;
// `image`, when given, then replaces the buffer as a dropped file would have.
std::unique_ptr<TFlashWrRXCont> MakeController(const RolloutSettings& s, HostUi& ui,
                                               const QByteArray* image = nullptr);

// Loads a firmware file as a dropped file would be; false when it did not load.
bool LoadFile(TFlashWrRXCont& cont, HostUi& ui, const QString& path);

// What every host's run of one roll-out shares.
struct HostJob {
    const RolloutSettings& s;
    const QList<HostEntry>& hosts;
    const QByteArray* image;  // the file's image; nullptr: the built-in one
    UpdateJournal* journal;   // where every update records its stages (and the recovery looks)
    XPortEndpoint* udp;       // every speed change goes through it; nullptr: a socket of each one's own
    Rollout& rollout;         // told the host's stage and what its check found
};

// Checks the `index`-th host and, for an update, updates it as the policy says (skip, dry run,
// version expected). Fills `r` as it goes; nothing escapes: an exception ends the host NG.
void RunHost(const HostJob& job, HostUi& ui, int index, HostResult& r);

// The log file of one R/W in the log folder, named by its address and the time its run started.
QString LogFilePath(const QString& dir, const HostResult& r);
