#include "LogPane.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

int LogPane::LineCount() const {
    const QTextDocument* doc = m_memo->document();
    // The block after the last line break is empty unless the user typed into it.
    return doc->blockCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
}

void LogPane::Clear() {
    m_memo->clear();
}

void LogPane::Append(const QString& line) {
    QTextCursor cursor(m_memo->document());
    cursor.movePosition(QTextCursor::End);
    if (cursor.block().length() > 1)
        cursor.insertText(QStringLiteral("\n"));  // text typed after the last line
    cursor.insertText(line + QLatin1Char('\n'));
    m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
}
