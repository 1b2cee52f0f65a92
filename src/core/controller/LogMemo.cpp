/*
 * Appends to a memo, clearing it first once it holds the line limit, and shows a line only when
 * debug or force is set.
 */
#include "controller/LogMemo.h"

void AppendLogLine(LogMemo* memo, const QString& line) {
    if (!memo)
        return;
    if (memo->LineCount() >= kLogMemoMaxLines)
        memo->Clear();
    memo->Append(line);
}

bool AddLogLine(LogMemo* memo, const QString& line, int debug, int force) {
    if (!memo || (!debug && !force))
        return false;
    AppendLogLine(memo, line);
    return true;
}
