#pragma once

#include <QDialog>

class FleetModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class UpdateJournal;

// One R/W of the fleet window: its log lines as they come, and every update this PC's journal
// holds for it. When its last update was cut off, the re-write is offered, as the main window
// offers it after its search.
class FleetLogDialog : public QDialog {
    Q_OBJECT
  public:
    FleetLogDialog(FleetModel& model, int row, const UpdateJournal& journal, QWidget* parent = nullptr);

    void SetRewriteEnabled(bool enabled);
    // The journal's updates of this R/W, newest first (one row each).
    void ReloadHistory();

    QPlainTextEdit* SPTLog;
    QTableWidget* History;
    QLabel* STCutOff;
    QPushButton* BtRewrite;
    QPushButton* BtClose;

  signals:
    void RewriteRequested();

  private:
    void ShowLog();

    FleetModel& m_model;
    const int m_row;
    const UpdateJournal& m_journal;
    qsizetype m_shownLines = -1;
};
