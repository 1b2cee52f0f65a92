#pragma once

#include <cstdio>

#include "CliOptions.h"

class UpdateJournal;

// `journal`: the last state of each device server the journal has seen (o.journalHost and
// o.journalPort narrow it), newest first, as a table or (o.json) a JSON array of the records.
// Damaged lines of the journal are warned of on `err`. Returns the exit status: 0, also for an
// empty journal.
int RunJournal(const Options& o, const UpdateJournal& journal, FILE* out, FILE* err);
