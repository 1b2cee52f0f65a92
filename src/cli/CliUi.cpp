#include "CliUi.h"

#include <QDateTime>

void CliUi::SetConnection(const tagTCPIPPara& para, int reWriteMode) {
    m_para = para;
    m_reWriteMode = reWriteMode;
}

bool CliUi::AskConnection(tagTCPIPPara& para, int& reWriteMode) {
    para = m_para;
    reWriteMode = m_reWriteMode;
    return true;
}

bool CliUi::OpenLogFile(const QString& path) {
    m_file.close();  // one R/W after another: the previous one's file is done
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void CliUi::FileLine(const QString& line) {
    if (!m_file.isOpen())
        return;
    const QString stamped =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + line +
        QLatin1Char('\n');
    m_file.write(stamped.toUtf8());
    // Kept current, so a run that is killed still leaves what it did.
    m_file.flush();
}

void CliUi::Append(const QString& line) {
    FileLine(line);
    ++m_lines;
    ShowLine(line);
}

void CliUi::AddLog(const QString& text, int force) {
    if (force)
        StageLineComing();
    if (!AddLogLine(this, text, m_debug, force))
        FileLine(text);
}

void CliUi::Message(const QString& text) {
    FileLine(text);
    ShowMessage(text);
}
