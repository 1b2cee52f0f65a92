#pragma once

#include <QString>

#include "CliOptions.h"
#include "rollout/HostRun.h"

class ConsoleUi;

// `check` and `update`: every host of o.hosts as the policy says, in turn or o.parallel at once,
// with the report kept as the R/Ws end, the journal written, the interrupts taken (the first stops
// further starts, the second stops at once) and the table at the end. Returns the exit status.
// Throws UsageError for a report or log folder that cannot be written.
int RunHosts(const Options& o, ConsoleUi& ui, bool terminal);

// How each R/W is checked and updated, as the options say.
RolloutSettings SettingsOf(const Options& o);

// The program's last line for `exitCode`: "結果: OK" or "結果: NG".
QString ResultLine(int exitCode);
