#pragma once

#include <QString>

// How an update of several R/Ws goes on, as the command line set it. The one runner (Rollout) reads
// it, whether the R/Ws are updated in turn or several at once.
struct RolloutPolicy {
    int canary = 0;         // the first N hosts first; the rest only when all N ended OK (0: no canary)
    int maxFailures = 0;    // no further R/W is started once this many ended NG (0: no limit)
    QString expectVersion;  // the ROM version the update brings, trimmed (empty: not checked)
    bool force = false;     // update R/Ws that already run expectVersion
    bool dryRun = false;    // the check only: nothing is written

    // An R/W whose application reports `romVersion` (trimmed) is left as it is.
    bool Skips(const QString& romVersion) const {
        return !expectVersion.isEmpty() && !force && romVersion == expectVersion;
    }
    // An updated R/W that reads back `romVersion` runs the firmware that was meant.
    bool Meant(const QString& romVersion) const {
        return expectVersion.isEmpty() || romVersion == expectVersion;
    }
};
