#pragma once

#include <QString>

// What the firmware update shows besides the controller's own UI: the main window's log, stage title
// and enabled states, and the small result window. The GUI's main window and the command-line front
// end implement it, so both run the same workflow.
class UpdateUi {
public:
    virtual ~UpdateUi() = default;

    // The main window's log line (forced lines always appear, others only with debug display on).
    virtual void AddLog(const QString& text, int force) = 0;
    // Lets pending events (painting, socket notifications) be handled.
    virtual void ProcessEvents() = 0;

    virtual void SetMainWindowEnabled(bool enabled) = 0;
    // TB_Write and the MnFarm menu: disabled after a failure or a re-write-mode success.
    virtual void DisableUpdateCommands() = 0;
    virtual void SetTitle(const QString& text) = 0;        // STTitle
    virtual void SetAddressText(const QString& text) = 0;  // STAddr
    virtual void SetGauge(int percent) = 0;                // CGauge1

    // The result window: opened disabled with empty labels and its button disabled, shown in front.
    virtual void OpenResultWindow() = 0;
    virtual void SetInstruction(const QString& text) = 0;  // Label2
    virtual void SetStageText(const QString& text) = 0;    // Label1 while running
    // Label1 at its large size: "OK" in blue or "NG" in red, and the matching sound.
    virtual void ShowResult(bool ok) = 0;
    // Brings the window to the front, enables it and its button, then closes and releases it.
    virtual void CloseResultWindow() = 0;

    // A message box for an error that ended the run unexpectedly.
    virtual void ShowErrorMessage(const QString& text) = 0;
};
