#include "rollout/HostUi.h"

#include <QDateTime>

#include "workflow/FirmUpdate.h"
#include "workflow/Recovery.h"

namespace {
// The update's stage while it restarts the R/W and reads its version back: it has no running text
// of its own; the verify's OK line starts it.
const QString kReadBackStage = QStringLiteral("ROM Version");
const QString kVerifyOk = StageResultLine(QStringLiteral("ベリファイ"), true);
const QString kRunning = QStringLiteral("中...");
}  // namespace

void HostUi::SetConnection(const tagTCPIPPara& para, int reWriteMode) {
    m_para = para;
    m_reWriteMode = reWriteMode;
}

bool HostUi::AskConnection(tagTCPIPPara& para, int& reWriteMode) {
    para = m_para;
    reWriteMode = m_reWriteMode;
    return true;
}

bool HostUi::OpenLogFile(const QString& path) {
    m_file.close();  // one R/W after another: the previous one's file is done
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void HostUi::EndLogFile(const QString& line) {
    FileLine(line);
    m_file.close();
}

void HostUi::FileLine(const QString& line) {
    if (!m_file.isOpen())
        return;
    const QString stamped =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + line +
        QLatin1Char('\n');
    m_file.write(stamped.toUtf8());
    // Kept current, so a run that is killed still leaves what it did.
    m_file.flush();
}

void HostUi::Append(const QString& line) {
    FileLine(line);
    ++m_lines;
    ShowLine(line);
}

void HostUi::EnterStage(const QString& stage) {
    if (stage == m_stage)
        return;
    m_stage = stage;
    if (m_stageListener)
        m_stageListener(stage);
    StageEntered(stage);
}

void HostUi::SetStageText(const QString& text) {
    // "書き込み開始..." comes first: entering program mode is part of the set-up, as a failure
    // report names it.
    EnterStage(text.endsWith(kRunning) ? text.chopped(kRunning.size()) : QStringLiteral("書込設定"));
}

bool HostUi::AskResume(const ResumeOffer& offer) {
    // Without the journal's word only a probe found the boot program: the user decides (--rewrite).
    if (!offer.fromJournal) {
        AddLog(ResumeRefusedNotice(), 1);
        return false;
    }
    AddLog(m_resume == Resume::Report ? QStringLiteral("--dry-run: ") + ResumeNotice(offer)
                                      : ResumeNotice(offer),
           1);
    return true;
}

void HostUi::AddLog(const QString& text, int force) {
    if (force)
        StageLineComing();
    if (force && text == kVerifyOk)
        EnterStage(kReadBackStage);
    if (!AddLogLine(this, text, m_debug, force))
        FileLine(text);
}

void HostUi::Message(const QString& text) {
    FileLine(text);
    ShowMessage(text);
}
