#pragma once

#include <QString>
#include <QStringList>

// The log pane as the controller and the UDP endpoint see it: the GUI's memo, the command line's
// standard output, or a test's list of lines.
class LogMemo {
  public:
    virtual ~LogMemo() = default;
    virtual int LineCount() const = 0;
    virtual void Clear() = 0;
    virtual void Append(const QString& line) = 0;
};

// The pane never grows past 1000 lines: the line that would be the 1001st clears it first.
inline constexpr int kLogMemoMaxLines = 1000;
void AppendLogLine(LogMemo* memo, const QString& line);

// The log rule every front end shares (controller, main window, console): a line is shown when
// debug display is on or the line is forced, and there is a memo to show it in. Returns whether
// it was shown.
bool AddLogLine(LogMemo* memo, const QString& line, int debug, int force);

// A memo that keeps its lines in memory (tests, and front ends without a pane).
class StringListMemo : public LogMemo {
  public:
    int LineCount() const override { return int(m_lines.size()); }
    void Clear() override { m_lines.clear(); }
    void Append(const QString& line) override { m_lines.append(line); }
    const QStringList& Lines() const { return m_lines; }

  private:
    QStringList m_lines;
};

// A memo that only counts (fuzzing, front ends that throw the text away).
class CountingMemo : public LogMemo {
  public:
    int LineCount() const override { return m_lines; }
    void Clear() override { m_lines = 0; }
    void Append(const QString&) override { ++m_lines; }

  private:
    int m_lines = 0;
};
