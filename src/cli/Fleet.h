#pragma once

#include <QByteArray>
#include <QList>

#include <cstdio>

#include "CliOptions.h"
#include "HostRun.h"

// Checks and updates o.hosts, up to o.parallel at once: each R/W on a thread of its own with its own
// controller and link; all speed changes go through one UDP configuration endpoint opened here.
// One R/W that fails, even by an exception, ends NG alone. Returns one result per host, in order;
// the summary table has been printed to `out`.
QList<HostResult> RunFleet(const Options& o, const QByteArray* image, FILE* out, FILE* err, bool terminal);
