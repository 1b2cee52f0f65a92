#include "rollout/Rollout.h"

#include "platform/InterruptWatcher.h"
#include "rollout/ReportFile.h"
#include "rollout/RolloutView.h"

Rollout::Rollout(const QList<HostEntry>& hosts, const RolloutPolicy& policy, ReportFile& report,
                 RolloutView& view)
    : m_policy(policy),
      m_report(report),
      m_view(view),
      m_results(hosts.size()),
      m_states(hosts.size(), State::Waiting),
      m_stages(hosts.size()) {
    for (int i = 0; i < hosts.size(); ++i) m_results[i].host = hosts.at(i);
}

bool Rollout::Take(int& host) {
    // An interrupt whose event has not been handled yet (the thread that handles it is busy, or
    // this is that thread between two hosts) still stops the next start.
    if (const int count = InterruptWatcher::Count(); count > 0)
        Interrupt(count);
    QMutexLocker lock(&m_mutex);
    for (;;) {
        if (m_stopping || m_next >= m_results.size())
            return false;
        if (m_next < m_policy.canary || CanariesPassed())
            break;
        m_changed.wait(&m_mutex);
    }
    host = m_next++;
    m_states[host] = State::Running;
    m_results[host].start = QDateTime::currentDateTime();
    m_report.Set(host, m_results.at(host), true);
    lock.unlock();
    // The record says it started before the R/W is touched: a run killed from here on leaves it
    // "running", to be retried. Written without the lock, so that R/Ws starting together share a write.
    SaveReport();
    m_view.HostStarted(host);
    return true;
}

bool Rollout::CanariesPassed() const {
    for (int i = 0; i < qMin(m_policy.canary, int(m_results.size())); ++i)
        if (m_states.at(i) != State::Done || !Proved(m_results.at(i)))
            return false;
    return true;
}

bool Rollout::Proved(const HostResult& r) {
    // A canary left alone (SKIP) proved nothing about the image.
    return r.outcome == Outcome::Ok || r.outcome == Outcome::Ready;
}

void Rollout::SetStage(int host, const QString& stage) {
    QMutexLocker lock(&m_mutex);
    m_stages[host] = stage;
}

void Rollout::SetChecked(int host, const HostResult& r) {
    QMutexLocker lock(&m_mutex);
    m_results[host].model = r.model;
    m_results[host].romBefore = r.romBefore;
    m_view.HostChecked(host, m_results[host]);
}

void Rollout::Done(int host, const HostResult& r) {
    QMutexLocker lock(&m_mutex);
    if (m_states.at(host) == State::Done)
        return;
    Record(host, r);
    const bool hostsLeft = m_next < m_results.size();
    if (r.outcome == Outcome::Ng)
        ++m_failures;
    if (host < m_policy.canary && !Proved(r) && hostsLeft)
        StopStarting(tr("the canary R/W %1 ended %2: the R/Ws after the canaries are not started")
                         .arg(r.host.address, r.ResultText()));
    else if (m_policy.maxFailures > 0 && m_failures >= m_policy.maxFailures && hostsLeft)
        StopStarting(tr("%1 R/Ws ended NG (--max-failures %2): no further R/W is started")
                         .arg(m_failures)
                         .arg(m_policy.maxFailures));
    m_changed.wakeAll();
    lock.unlock();
    SaveReport();
}

void Rollout::FailAll(const QString& stage) {
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_results.size(); ++i) {
        HostResult r = m_results.at(i);
        r.outcome = Outcome::Ng;
        r.stage = stage;
        r.start = r.end = QDateTime::currentDateTime();
        Record(i, r);
    }
    SaveReport();
    m_next = int(m_results.size());
}

// The row is set; the caller writes the report once for all the rows it set (SaveReport).
void Rollout::Record(int host, const HostResult& r) {
    m_results[host] = r;
    m_states[host] = State::Done;
    m_view.HostEnded(host, r);
    m_report.Set(host, r);
}

void Rollout::SaveReport() {
    if (!m_report.IsOpen() || m_report.Save() || m_reportWarned.exchange(true))
        return;
    m_view.Notice(tr("%1 (the table at the end has every row)").arg(m_report.Error()));
}

void Rollout::StopStarting(const QString& notice) {
    if (m_stopping)
        return;
    m_stopping = true;
    m_view.Notice(notice);
    m_changed.wakeAll();
}

void Rollout::Interrupt(int count) {
    Stop(count, tr("interrupted: no further R/W is started, the running ones finish their update; press "
                   "Ctrl+C again to stop at once: the running R/Ws are then left in their boot program"));
}

void Rollout::Stop(int count, const QString& notice) {
    QMutexLocker lock(&m_mutex);
    if (count <= m_interrupts)
        return;
    if (m_interrupts == 0) {
        m_stopping = false;  // what a second stop does is said even after a stop by policy
        StopStarting(notice);
    }
    m_interrupts = count;
    if (count < 2)
        return;
    CloseRows(true);
    m_stoppedAtOnce = true;
    if (m_abort)
        m_abort(m_results);
}

void Rollout::CloseRows(bool atOnce) {
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < m_results.size(); ++i) {
        if (m_states.at(i) == State::Done || (m_states.at(i) == State::Running && !atOnce))
            continue;
        HostResult r = m_results.at(i);
        if (m_states.at(i) == State::Running) {
            r.outcome = Outcome::Interrupted;
            r.stage = m_stages.at(i);
            r.end = now;
            r.seconds = r.start.msecsTo(now) / 1000.0;
        } else {
            r.outcome = Outcome::NotStarted;
        }
        Record(i, r);
    }
    SaveReport();
}

QList<HostResult> Rollout::Finish() {
    QMutexLocker lock(&m_mutex);
    m_next = int(m_results.size());
    CloseRows(false);
    return m_results;
}
