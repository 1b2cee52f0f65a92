#pragma once

#include <cstdio>

#include "CliOptions.h"
#include "FleetConsole.h"
#include "HostRunner.h"
#include "xport/XPortSharedEndpoint.h"

// Up to o.parallel R/Ws at once: each on a thread of its own with its own controller and link, its
// output under its address on the shared console. All speed changes go through one UDP
// configuration endpoint, bound here for the whole run on this thread, which handles its datagrams
// (and the interrupts) while the workers run. One R/W that fails, even by an exception, ends NG alone.
class FleetRunner : public HostRunner {
  public:
    FleetRunner(const Options& o, FILE* out, FILE* err, bool terminal);

    RolloutView& View() override { return m_console; }
    bool TakeUdpPort() override;
    void Run(const HostJob& job) override;
    void EndProgress(const QList<HostResult>& results) override;
    // Every R/W with its versions before and after, and the wall time of the run.
    QString Table(const QList<HostResult>& results, double wallSeconds) const override;

  private:
    int m_parallel;
    FleetConsole m_console;
    XPortSharedEndpoint m_udp;
};
