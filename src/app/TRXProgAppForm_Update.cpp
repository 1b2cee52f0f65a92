// The firmware update as the main window shows it: log, stage title, gauge, enabled states and
// the result window "マイコンへの書き込み". The stages themselves are the shared workflow.

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "TRXProgAppForm.h"
#include "controller/TFlashWrRXCont.h"
#include "dialogs/TConfirm1Dlg.h"
#include "workflow/FirmUpdate.h"
#include "workflow/UpdateUi.h"

namespace {

constexpr int kStagePointSize = 18;
constexpr int kResultPointSize = 72;

void SetLabelColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// The main window's face of one update run; owns the result window for the run's length.
class MainWindowUpdateUi : public UpdateUi {
  public:
    explicit MainWindowUpdateUi(TRXProgAppForm& form) : m_form(form) {}
    ~MainWindowUpdateUi() override { delete m_window.data(); }
    MainWindowUpdateUi(const MainWindowUpdateUi&) = delete;
    MainWindowUpdateUi& operator=(const MainWindowUpdateUi&) = delete;

    void AddLog(const QString& text, int force) override { m_form.AddLog(text, force); }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void SetMainWindowEnabled(bool enabled) override { m_form.setEnabled(enabled); }
    void DisableUpdateCommands() override {
        // The popup's "書込" (F9) stays usable on purpose.
        m_form.TB_Write->setEnabled(false);
        m_form.MnFarm->setEnabled(false);
    }
    void SetTitle(const QString& text) override { m_form.STTitle->setText(text); }
    void SetAddressText(const QString& text) override { m_form.SetAddressText(text); }
    void SetGauge(int percent) override { m_form.SetGauge(percent); }

    void OpenResultWindow() override {
        m_window = new TConfirm1Dlg(&m_form);
        m_window->OKBtn->setEnabled(false);
        m_window->Label1->clear();
        m_window->Label2->clear();
        // Shown but disabled: the run can be neither cancelled nor closed.
        m_window->setEnabled(false);
        SetPointSize(kStagePointSize);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    void SetInstruction(const QString& text) override {
        if (m_window)
            m_window->Label2->setText(text);
    }
    void SetStageText(const QString& text) override {
        if (m_window)
            m_window->Label1->setText(text);
    }
    void ShowResult(bool ok) override {
        if (m_window) {
            SetPointSize(kResultPointSize);
            m_window->Label1->setText(ok ? QStringLiteral("OK") : QStringLiteral("NG"));
            SetLabelColour(m_window->Label1, ok ? QColor(Qt::blue) : QColor(Qt::red));
        }
        m_form.PlaySound(ok ? m_form.SoundOK : m_form.SoundNG);
    }
    void CloseResultWindow() override {
        if (!m_window)
            return;
        m_window->raise();
        m_window->activateWindow();
        QCoreApplication::processEvents();
        m_window->setEnabled(true);
        m_window->OKBtn->setEnabled(true);
        // The result stays in the log; the window does not wait for "確認".
        m_window->close();
        delete m_window.data();
    }

    void ShowErrorMessage(const QString& text) override { m_form.ShowException(text); }

  private:
    void SetPointSize(int points) {
        QFont f = m_window->Label1->font();
        f.setPointSize(points);
        m_window->Label1->setFont(f);
    }

    TRXProgAppForm& m_form;
    QPointer<TConfirm1Dlg> m_window;
};

}  // namespace

void TRXProgAppForm::FirmUpdate() {
    if (!m_controller)
        return;
    // The copy that held it at the search may have ended since.
    TakePortGuard();
    ErrStage = 0;
    MainWindowUpdateUi ui(*this);
    FirmUpdateSettings settings;
    settings.ResetWait = ResetWait;
    settings.ProgModeSw = ProgModeSw;
    settings.journal = &m_journal;
    ErrStage = RunFirmUpdate(*m_controller, ui, settings).ErrStage;
}

void TRXProgAppForm::ShowException(const QString& text) {
    QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, this);
    box.exec();
}
