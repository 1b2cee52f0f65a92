#pragma once

#include <QString>

#include "controller/ControllerUi.h"

class TFlashWrRXCont;
class UpdateJournal;
struct JournalRecord;

// Recovery of an update that was cut off (power, cable, Ctrl+C), on top of the start-up check:
// when the search finds no R/W at any speed, the journal's last record for the device server
// decides. An update there that got past the program-mode request and did not end OK leaves its
// R/W waiting in the boot program: the front end is asked (AskResume) and, on yes, the update runs
// in re-write mode with what the journal knew. Without a record, a probe of bit-rate matching at
// 19,200 bit/s (nothing an application takes for a command) may find a boot program; the front
// end is asked as well. `journal` may be null: then only the probe.
void InstallRecovery(TFlashWrRXCont& cont, const UpdateJournal* journal);

// The offer a journal's record of an unfinished update (IsUnfinished) makes.
ResumeOffer ResumeOfferFor(const JournalRecord& last);

// What the journal knew of the R/W before the cut: its application's speed, model and version.
void ApplyJournalRecord(TFlashWrRXCont& cont, const JournalRecord& record);

// The window's question, the command line's line when it re-writes without asking, and its line
// when only the probe found the boot program (it then writes nothing).
QString ResumeQuestion(const ResumeOffer& offer);
QString ResumeNotice(const ResumeOffer& offer);
QString ResumeRefusedNotice();
