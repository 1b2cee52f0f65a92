#pragma once

#include <cstdio>

#include "CliOptions.h"
#include "FleetConsole.h"
#include "HostRunner.h"
#include "rollout/ParallelRunner.h"

// Up to o.parallel R/Ws at once (the core's ParallelRunner on this thread, which handles the
// interrupts too), each one's output under its address on the shared console.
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
    FleetConsole m_console;
    ParallelRunner m_runner;
};
