#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// The small wait window shown while the R/W is searched for. It has no close box: the wait
// ends when the search does. The owner hides the button and the progress bar before showing it.
class TGuage1Dlg : public QDialog {
    Q_OBJECT
  public:
    explicit TGuage1Dlg(QWidget* owner);

    QFrame* Panel1;
    QLabel* Label1;
    QPushButton* Button1;
    QFrame* Panel2;
    QProgressBar* ProgressBar1;
};
