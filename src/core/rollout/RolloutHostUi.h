#pragma once

#include <QElapsedTimer>

#include "rollout/HostUi.h"

class Rollout;
class RolloutView;

// The face of one R/W that tells a RolloutView everything: its stage and progress (with the time the
// stage still needs at its pace so far), its shown log lines and its messages, on the R/W's thread.
// When the roll-out is stopped at once, it ends the R/W's work at the next wait step of the
// controller, gauge step or event pass of the update (a page written, an erase block, a stage), by
// throwing RolloutStopped; only from these calls, which the controller and the workflow never make
// from a destructor or a clean-up. So a search for an R/W that does not answer ends there too.
class RolloutHostUi : public HostUi {
  public:
    RolloutHostUi(Rollout& rollout, RolloutView& view, int host);

    // ControllerUi
    void SetGauge(int percent) override;
    void WaitStep() override { ThrowIfStopped(); }

    // UpdateUi
    void ProcessEvents() override;
    void SetTitle(const QString&) override {}
    void ShowResult(bool) override {}

  protected:
    void ShowLine(const QString& line) override;
    void ShowMessage(const QString& text) override;
    void StageEntered(const QString& stage) override;

  private:
    void ThrowIfStopped() const;

    Rollout& m_rollout;
    RolloutView& m_view;
    int m_host;
    QString m_stage;
    QElapsedTimer m_stageClock;
};
