#include "InTurnRunner.h"

#include "ConsoleUi.h"
#include "SummaryTable.h"
#include "UdpPort.h"
#include "rollout/HostRun.h"
#include "rollout/Rollout.h"

RolloutView& InTurnRunner::View() {
    return m_ui;
}

bool InTurnRunner::TakeUdpPort() {
    return UdpPort::Free();
}

void InTurnRunner::Run(const HostJob& job) {
    // With several R/Ws, every line says whose it is, as in fleet mode.
    const bool several = job.hosts.size() > 1;
    for (int i = 0; job.rollout.Take(i);) {
        HostResult r;
        m_ui.SetLinePrefix(several ? job.hosts.at(i).address : QString());
        RunHost(job, m_ui, i, r);
        // Each speed change binds the port anew: another program may have taken it meanwhile.
        if (r.outcome == Outcome::Ng && !UdpPort::Free())
            m_ui.Message(UdpPort::HeldMessage(true));
        job.rollout.Done(i, r);
    }
    m_ui.SetLinePrefix(QString());
}

void InTurnRunner::EndProgress(const QList<HostResult>&) {
    m_ui.EndProgress();
}

QString InTurnRunner::Table(const QList<HostResult>& results, double wallSeconds) const {
    return results.size() > 1 ? SummaryTable(results, wallSeconds) : QString();
}
