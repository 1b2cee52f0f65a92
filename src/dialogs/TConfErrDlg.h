#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// "書き込みエラー時の設定": the re-write switch with its instructions. The caller reads and
// writes CBReWrite; the dialog has no behaviour of its own.
class TConfErrDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TConfErrDlg(QWidget* owner);

    QCheckBox* CBReWrite;
    QPlainTextEdit* Memo1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};
