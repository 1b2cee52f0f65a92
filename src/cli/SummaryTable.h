#pragma once

#include <QList>
#include <QString>

#include "rollout/HostResult.h"

// The table after a run of several R/Ws. `wallSeconds` >= 0 adds the ROM versions and the total time.
QString SummaryTable(const QList<HostResult>& results, double wallSeconds = -1);
