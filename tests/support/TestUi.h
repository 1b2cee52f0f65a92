#pragma once

#include <QList>
#include <QStringList>

#include <optional>

#include "controller/ControllerUi.h"

// A ControllerUi that records what the controller shows and answers the connection question as
// the test says (cancel unless told otherwise).
class TestUi : public ControllerUi {
  public:
    struct WaitWindow {
        int handle = 0;
        QString caption;
        QString label;
        int shows = 0;
        bool destroyed = false;
    };

    // The connection question is answered with OK, this record and this re-write mode.
    void AnswerConnection(const tagTCPIPPara& para, int reWriteMode = 0) {
        m_answer = para;
        m_reWriteMode = reWriteMode;
    }
    void CancelConnection() { m_answer.reset(); }

    QStringList statusTexts;
    QList<int> gauges;
    QStringList addressTexts;
    QList<WaitWindow> waitWindows;  // in order of creation
    QStringList errorBoxes;
    QStringList messageBoxes;
    int connectionQuestions = 0;
    tagTCPIPPara askedWith;  // the record the last question started from
    int closeRequests = 0;

    // Wait windows created and not yet destroyed.
    int OpenWaitWindows() const;

    void SetStatusText(const QString& text) override { statusTexts.append(text); }
    void SetGauge(int percent) override { gauges.append(percent); }
    void SetAddressText(const QString& text) override { addressTexts.append(text); }
    int CreateWaitWindow() override;
    void ShowWaitWindow(int handle, const QString& caption, const QString& label) override;
    void DestroyWaitWindow(int handle) override;
    bool AskConnection(tagTCPIPPara& para, int& reWriteMode) override;
    void ShowErrorBox(const QString& text) override { errorBoxes.append(text); }
    void ShowMessageBox(const QString& text) override { messageBoxes.append(text); }
    void RequestClose() override { ++closeRequests; }
    bool AskResume(const ResumeOffer&) override { return false; }

  private:
    WaitWindow* Find(int handle);

    std::optional<tagTCPIPPara> m_answer;
    int m_reWriteMode = 0;
};
