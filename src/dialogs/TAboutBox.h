#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// "ﾊﾞｰｼﾞｮﾝ情報": created once after the main window and shown modally from the Help menu.
class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* owner);
    ~TAboutBox() override;

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Comments;
    QPushButton* OKButton;

  private:
    void FormCreate();
};

// The program's one About box (null before it is created).
extern TAboutBox* AboutBox;
