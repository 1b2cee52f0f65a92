#pragma once

#include <QString>

class TFlashWrRXCont;
class UpdateJournal;
class UpdateUi;

// The settings of the main window that the update reads.
struct FirmUpdateSettings {
    int ResetWait = 1000;  // ms after a reset or mode switch of the R/W
    int ProgModeSw = 1;    // always through the R/W's program mode
    // Where every stage change is recorded before the stage starts (nullptr: nowhere).
    UpdateJournal* journal = nullptr;
};

// How a run ended. `ran` is false when no image was loaded and nothing happened.
struct FirmUpdateResult {
    bool ran = false;
    bool ok = false;
    int ErrStage = 0;  // 0 none/other, 1 ID check, 2 erase, 3 write, 4 verify
    // The stage that failed, by the name its result line carries ("書込設定", "ライト", ...;
    // "ROM Version" when the restarted R/W did not tell its version); empty on success.
    QString failedStage;
    QString exceptionMessage;
};

// One firmware update from program mode to ROM version read-back, stage by stage.
FirmUpdateResult RunFirmUpdate(TFlashWrRXCont& cont, UpdateUi& ui, const FirmUpdateSettings& settings);

// An R/W text field (model name, ROM version) without its padding.
QString TrimmedField(const char* field);

// Terminal columns `text` takes: two for a full-width character, one for ASCII and half-width kana.
int DisplayColumns(const QString& text);

// A stage name padded to eleven columns (a full-width character counts two) before ": OK"/": NG".
QString StageResultLine(const QString& stage, bool ok);

// The lines logged after a failure, by ErrStage.
QStringList FailureGuidance(int errStage);
// The line after them, in the user's language: the same update run again re-writes the R/W.
QString RunAgainGuidance();
