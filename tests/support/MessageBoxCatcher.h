#pragma once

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

  private:
    void Look();
    QTimer m_timer;
};
