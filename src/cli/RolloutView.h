#pragma once

#include <QString>

// Where a rollout's lines about the run as a whole go: the console of a run in turn, or the fleet's.
class RolloutView {
  public:
    virtual ~RolloutView() = default;
    // A line for the user (an interrupt, a stop by policy, a report that cannot be written).
    // Any thread may call it.
    virtual void Notice(const QString& text) = 0;
};
