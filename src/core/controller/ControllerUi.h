#pragma once

#include <QDateTime>
#include <QString>

#include "Types.h"

// An update at this device server that did not finish: its R/W seems to wait in its boot program.
struct ResumeOffer {
    bool fromJournal = false;  // this PC's journal says so; otherwise a probe found the boot program
    QString stage;             // from the journal: the stage it reached, as the log names it
    QDateTime time;            // ... and when
    // The image the re-write will write (its file's name, or "built-in") and its CRC; from the
    // journal, the one the cut-off update was writing (empty name: not known).
    QString imageName;
    quint16 imageCrc = 0;
    QString recordedImageName;
    quint16 recordedImageCrc = 0;
};

// Everything the controller asks of the user interface. The GUI's main window, the command-line
// front end and tests implement it; the controller never touches a widget itself.
class ControllerUi {
  public:
    virtual ~ControllerUi() = default;

    // Status bar text (stays until replaced).
    virtual void SetStatusText(const QString& text) = 0;
    // Progress gauge, 0..100 percent.
    virtual void SetGauge(int percent) = 0;
    // The address text beside the toolbar (current page during programming).
    virtual void SetAddressText(const QString& text) = 0;

    // The small wait window: created hidden, shown with its caption and one line of text (button,
    // panel and progress bar hidden), destroyed after the wait. Several may exist at once.
    virtual int CreateWaitWindow() = 0;
    virtual void ShowWaitWindow(int handle, const QString& caption, const QString& label) = 0;
    virtual void DestroyWaitWindow(int handle) = 0;

    // The connection question: shows the connection dialog with the connect step's adjustments
    // (client mode, port 10777 or 9004, last octet 170 or 1). `para` is the controller's record
    // on entry and receives the dialog's record on OK; the dialog's re-write button may change
    // `reWriteMode`. Returns true on OK.
    virtual bool AskConnection(tagTCPIPPara& para, int& reWriteMode) = 0;

    // Modal message boxes: the error box (error icon, one Yes button) and a plain one.
    virtual void ShowErrorBox(const QString& text) = 0;
    virtual void ShowMessageBox(const QString& text) = 0;

    // Asks the front end to close once the running operation has returned.
    virtual void RequestClose() = 0;

    // The search found no R/W, but one seems to wait in its boot program: re-write it now in
    // re-write mode? True: yes.
    virtual bool AskResume(const ResumeOffer& offer) = 0;

    // The R/W search now tries this serial speed (bit/s); 0: the search has ended. Only a front end
    // with nothing else to show during the search (the command line on a terminal) shows it.
    virtual void SearchingAt(int /*bitRate*/) {}

    // Called at each step of the controller's waits for an answer, on the controller's thread. A
    // face that ends the work at once (a roll-out stopped a second time) throws from here.
    virtual void WaitStep() {}
};

// A UI that shows nothing and answers "cancel"; the base for test doubles.
class NullControllerUi : public ControllerUi {
  public:
    void SetStatusText(const QString&) override {}
    void SetGauge(int) override {}
    void SetAddressText(const QString&) override {}
    int CreateWaitWindow() override { return 0; }
    void ShowWaitWindow(int, const QString&, const QString&) override {}
    void DestroyWaitWindow(int) override {}
    bool AskConnection(tagTCPIPPara&, int&) override { return false; }
    void ShowErrorBox(const QString&) override {}
    void ShowMessageBox(const QString&) override {}
    void RequestClose() override {}
    bool AskResume(const ResumeOffer&) override { return false; }
};
