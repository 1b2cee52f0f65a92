#include "controller/LogMemo.h"

void AppendLogLine(LogMemo* memo, const QString& line) {
    if (!memo) return;
    if (memo->LineCount() >= kLogMemoMaxLines) memo->Clear();
    memo->Append(line);
}
