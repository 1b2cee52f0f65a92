#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers every message box that opens while it exists, as a user would, and records its text:
// the real program's modal boxes then need no stand-in. It looks every few milliseconds, so the
// nested event loop of a shown box is where it answers.
class MessageBoxCatcher : public QObject {
  public:
    MessageBoxCatcher();
    QStringList texts;  // in the order the boxes opened
    // The button pressed on a box that has it (a question's はい or いいえ); any other box is
    // closed as with OK.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;

  private:
    void Look();
    QTimer m_timer;
};
