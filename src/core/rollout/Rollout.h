#pragma once

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>

#include "rollout/HostResult.h"
#include "rollout/RolloutPolicy.h"

class ReportFile;
class RolloutView;

// The one runner of an update of several R/Ws, in turn or several at once: which host starts next
// (the policy: canary, failure limit; interrupts), the record of each host as it ends (the report's
// row, written at once), and the results of every host at the end. Thread-safe: every worker asks
// it for its next host and hands back its result. The command line and the fleet window drive it
// alike; the view hears of every row as it changes.
class Rollout {
    Q_DECLARE_TR_FUNCTIONS(Rollout)

  public:
    // Called when the run is stopped at once, with every host's row; the command line's does not
    // return (it ends the process once the output is done). Without one, the running hosts' faces
    // see StoppedAtOnce() and end their work, and the runner returns.
    using AbortHandler = std::function<void(const QList<HostResult>&)>;

    Rollout(const QList<HostEntry>& hosts, const RolloutPolicy& policy, ReportFile& report,
            RolloutView& view);

    void SetAbortHandler(AbortHandler abort) { m_abort = std::move(abort); }

    // The next host to run, into `host`; false when none is left or the run is stopping. Before the
    // canaries have all ended, a host beyond them waits here for them.
    bool Take(int& host);
    // The stage the host is in now ("check", "ライト", ...): an interrupted row names it.
    void SetStage(int host, const QString& stage);
    // What the check found (model, version before), for the row of a host stopped at once.
    void SetChecked(int host, const HostResult& r);
    // The host has ended: its row is recorded, the policy applied.
    void Done(int host, const HostResult& r);
    // Every host NG at `stage` without being started (nothing can be done for any of them).
    void FailAll(const QString& stage);

    // The n-th stop: the first stops the start of further hosts (`notice` says so), the second
    // stops at once: the running hosts' rows end "interrupted" at their stage, then the abort
    // handler runs. Any thread; counts already handled are ignored.
    void Stop(int count, const QString& notice);
    // The n-th Ctrl+C (or SIGTERM, SIGHUP): a stop, whose notice names Ctrl+C.
    void Interrupt(int count);
    // The run was stopped at once: a running host ends its work where it stands.
    bool StoppedAtOnce() const { return m_stoppedAtOnce.load(); }

    // At the end: the hosts never started get their rows; every host's result, in the hosts' order.
    QList<HostResult> Finish();

  private:
    enum class State { Waiting, Running, Done };
    // No further host starts; `notice` says why (the first reason only).
    void StopStarting(const QString& notice);
    void Record(int host, const HostResult& r);
    // The rows of the hosts never started; with `atOnce`, the running ones end interrupted.
    void CloseRows(bool atOnce);
    bool CanariesPassed() const;
    // A canary opens the gate only when it ended OK (or, in a dry run, READY).
    static bool Proved(const HostResult& r);
    // Writes the report's changed rows; says once that it cannot be written. With or without the lock.
    void SaveReport();

    const RolloutPolicy m_policy;
    ReportFile& m_report;
    RolloutView& m_view;
    AbortHandler m_abort;

    QMutex m_mutex;
    QWaitCondition m_changed;  // a host ended, or the run is stopping
    QList<HostResult> m_results;
    QList<State> m_states;
    QStringList m_stages;
    int m_next = 0;
    int m_failures = 0;
    int m_interrupts = 0;
    bool m_stopping = false;
    std::atomic<bool> m_reportWarned{false};
    std::atomic<bool> m_stoppedAtOnce{false};
};
