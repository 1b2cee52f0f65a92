#pragma once

#include <QList>
#include <QString>

#include "rollout/HostResult.h"

class RolloutView;
struct HostJob;

// One way of running the hosts a Rollout hands out: in turn on this thread (InTurnRunner), or several
// at once, each on a thread of its own (FleetRunner). The rollout decides which host runs next and
// keeps the record; the runner gives each host its face and its UDP configuration port.
class HostRunner {
  public:
    virtual ~HostRunner() = default;

    // Where lines about the run as a whole go.
    virtual RolloutView& View() = 0;
    // Makes sure of local UDP port 30718 (XPortFrames::Port()) for the run before any R/W is touched;
    // false when another program holds it.
    virtual bool TakeUdpPort() = 0;
    // Runs hosts until the rollout hands out no more.
    virtual void Run(const HostJob& job) = 0;
    // The progress display ends for good, showing every host's end; the table and last lines follow.
    virtual void EndProgress(const QList<HostResult>& results) = 0;
    // The table after the run (empty: none).
    virtual QString Table(const QList<HostResult>& results, double wallSeconds) const = 0;
};
