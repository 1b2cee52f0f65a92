/*
 * Passes one R/W's stage, gauge, log lines and messages to the RolloutView under its host index.
 * Each stage is timed from StageEntered, so that gauge steps can estimate the seconds the stage
 * still needs. The gauge, wait and event calls check the roll-out first and throw RolloutStopped
 * once it was stopped at once.
 */
#include "rollout/RolloutHostUi.h"

#include <QCoreApplication>

#include "rollout/Rollout.h"
#include "rollout/RolloutView.h"

RolloutHostUi::RolloutHostUi(Rollout& rollout, RolloutView& view, int host)
    : m_rollout(rollout), m_view(view), m_host(host) {}

void RolloutHostUi::ThrowIfStopped() const {
    if (m_rollout.StoppedAtOnce())
        throw RolloutStopped{};
}

void RolloutHostUi::SetGauge(int percent) {
    ThrowIfStopped();
    RolloutView::Progress p{m_stage, percent, -1};
    // The pace so far within the stage; the first percent says nothing yet.
    const qint64 ms = m_stageClock.isValid() ? m_stageClock.elapsed() : 0;
    // The estimate is linear at the pace so far: 25% after 10 s gives 10000*75/25/1000 = 30 s
    // left. At 0% nothing is known yet, and 100% is not divided by.
    if (percent > 0 && percent < 100 && ms > 0)
        p.secondsLeft = int(ms * (100 - percent) / percent / 1000);
    else if (percent >= 100)
        p.secondsLeft = 0;
    m_view.HostProgress(m_host, p);
}

void RolloutHostUi::ProcessEvents() {
    ThrowIfStopped();
    QCoreApplication::processEvents();
}

void RolloutHostUi::ShowLine(const QString& line) {
    m_view.HostLine(m_host, line, false);
}

void RolloutHostUi::ShowMessage(const QString& text) {
    m_view.HostLine(m_host, text, true);
}

void RolloutHostUi::StageEntered(const QString& stage) {
    m_stage = stage;
    m_stageClock.start();
    m_view.HostProgress(m_host, {stage, -1, -1});
}
