#pragma once

#include "controller/LogMemo.h"

class QPlainTextEdit;

// The log pane SPTMemo as the controller sees it. Every line ends with a line break, so an
// empty line counts like any other and the pane's line count is exact.
class LogPane : public LogMemo {
  public:
    explicit LogPane(QPlainTextEdit* memo = nullptr) : m_memo(memo) {}
    void Attach(QPlainTextEdit* memo) { m_memo = memo; }
    int LineCount() const override;
    void Clear() override;
    void Append(const QString& line) override;

  private:
    QPlainTextEdit* m_memo;  // not owned
};
