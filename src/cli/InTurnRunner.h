#pragma once

#include "HostRunner.h"

class ConsoleUi;

// The R/Ws one after another on this thread, with the console's face. Every speed change binds the
// UDP configuration port for itself, as the window does; the run makes sure first that it can.
// The controller's waits handle this thread's events, so an interrupt is taken inside them.
class InTurnRunner : public HostRunner {
  public:
    explicit InTurnRunner(ConsoleUi& ui) : m_ui(ui) {}

    RolloutView& View() override;
    bool TakeUdpPort() override;
    void Run(const HostJob& job) override;
    void EndProgress(const QList<HostResult>& results) override;
    // Only after several R/Ws (one R/W's output says all of it), as in fleet mode.
    QString Table(const QList<HostResult>& results, double wallSeconds) const override;

  private:
    ConsoleUi& m_ui;
};
