#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "マイコンへの書き込み": the small result window of one firmware update. The update fills the
// labels stage by stage and ends with a large "OK" or "NG"; the window has no behaviour itself.
class TConfirm1Dlg : public QDialog {
    Q_OBJECT
  public:
    explicit TConfirm1Dlg(QWidget* owner);

    QLabel* Label2;  // instruction or result text
    QLabel* Label1;  // stage text, then "OK" or "NG"
    QPushButton* OKBtn;
};
