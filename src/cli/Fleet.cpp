/*
 * Drives a fleet run: the core's parallel runner does the work on this thread while one shared
 * console shows it, one row per host address in the order of o.hosts. Each host gets its own
 * RolloutHostUi, which reports to the job's rollout and to that console under the host's index.
 */
#include "Fleet.h"

#include <memory>

#include "SummaryTable.h"
#include "rollout/HostRun.h"
#include "rollout/Rollout.h"
#include "rollout/RolloutHostUi.h"

namespace {

QStringList Labels(const QList<HostEntry>& hosts) {
    QStringList labels;
    for (const HostEntry& h : hosts) labels << h.address;
    return labels;
}

}  // namespace

FleetRunner::FleetRunner(const Options& o, FILE* out, FILE* err, bool terminal)
    : m_console(out, err, terminal, Labels(o.hosts)), m_runner(o.parallel) {
    if (o.debug)
        m_runner.Endpoint().SetDebugLog(
            [this](const QString& line) { m_console.Line(FleetConsole::kProcess, line); });
}

bool FleetRunner::TakeUdpPort() {
    return m_runner.TakeUdpPort();
}

void FleetRunner::Run(const HostJob& job) {
    m_runner.Run(job, [this, &job](int host) {
        return std::make_unique<RolloutHostUi>(job.rollout, m_console, host);
    });
}

void FleetRunner::EndProgress(const QList<HostResult>& results) {
    // The hosts that never ran, or were stopped at once, end on the screen as in the table.
    for (int i = 0; i < results.size(); ++i) m_console.Done(i, results.at(i));
    // Done skips a row that already shows this outcome, so after this loop Close draws a last
    // block that matches the table.
    m_console.Close();
}

QString FleetRunner::Table(const QList<HostResult>& results, double wallSeconds) const {
    return SummaryTable(results, wallSeconds);
}
