#pragma once

#include <QString>

struct HostResult;

// Where a roll-out tells what happens: the console of a run in turn, the fleet's console, or the
// fleet window's model. Every call may come from any thread (the workers run the R/Ws); a window
// posts them to its own thread. `host` is the index in the roll-out's list of hosts.
class RolloutView {
  public:
    // Where an R/W stands now: its stage, the percentage done within it (-1: none) and the seconds
    // the stage still needs at its pace so far (-1: not known yet).
    struct Progress {
        QString stage;
        int percent = -1;
        int secondsLeft = -1;
    };

    virtual ~RolloutView() = default;
    // A line for the user about the run as a whole (a stop, a stop by policy, a report that cannot
    // be written).
    virtual void Notice(const QString& text) = 0;

    // What RolloutHostUi, the face of each R/W run at once, reports.
    virtual void HostProgress(int /*host*/, const Progress& /*progress*/) {}
    // A log line of the R/W that the log rule shows, or a message for the user (`message`).
    virtual void HostLine(int /*host*/, const QString& /*line*/, bool /*message*/) {}

    // The R/W was handed to a worker and starts now.
    virtual void HostStarted(int /*host*/) {}
    // The R/W's check found it: its row's model and version before are known. Under the roll-out's
    // lock, as HostEnded.
    virtual void HostChecked(int /*host*/, const HostResult& /*row*/) {}
    // The R/W's row is final: it ended, or the run stopped before it started ("not started") or
    // while it ran ("interrupted"). Called under the roll-out's lock: must not call back into it.
    virtual void HostEnded(int /*host*/, const HostResult& /*row*/) {}
};
