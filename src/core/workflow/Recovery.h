#pragma once

#include <QString>

#include "controller/ControllerUi.h"

class TFlashWrRXCont;
class UpdateJournal;
struct JournalRecord;

// Recovery of an update that was cut off (power, cable, Ctrl+C), on top of the start-up check:
// when the search finds no R/W at any speed, a probe looks for a boot program behind the device
// server (bit-rate matching's first 0x00 at 19,200 bit/s, its status inquiry there and at
// 115,200; nothing an application takes for a command). Only when one answers is the front end
// asked (AskResume), naming the image that will be written; the journal's last record for the
// device server says whether an update of this PC was cut off there, and with which image. On
// yes, the update runs in re-write mode and takes the boot program on from where it stands.
// `journal` may be null: then the offer knows no record.
void InstallRecovery(TFlashWrRXCont& cont, const UpdateJournal* journal);

// The offer a journal's record of an unfinished update (IsUnfinished) makes; the image this run
// writes is the caller's to fill in.
ResumeOffer ResumeOfferFor(const JournalRecord& last);

// What a re-write takes from the journal: the application's speed before the cut. The model and
// version it remembers are never taken for what the R/W told in this run.
void ApplyJournalRecord(TFlashWrRXCont& cont, const JournalRecord& record);

// The window's question, the command line's line when it re-writes without asking (both name the
// image, and the recorded one when it differs), and its line when only the probe found the boot
// program (it then writes nothing).
QString ResumeQuestion(const ResumeOffer& offer);
QString ResumeNotice(const ResumeOffer& offer);
QString ResumeRefusedNotice();
