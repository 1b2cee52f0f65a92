#include "workflow/Recovery.h"

#include <cstring>

#include "controller/TFlashWrRXCont.h"
#include "journal/UpdateJournal.h"

namespace {

QString When(const ResumeOffer& offer) {
    return QStringLiteral("%1、%2").arg(
        offer.stage, offer.time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
}

void Store(char (&field)[10], const QString& text) {
    const QByteArray bytes = text.toLatin1().left(9).leftJustified(9, ' ');
    std::memcpy(field, bytes.constData(), 9);
    field[9] = '\0';
}

int RecoverWaitingRW(TFlashWrRXCont& cont, const UpdateJournal* journal) {
    std::optional<JournalRecord> last;
    if (journal) {
        QStringList warnings;
        last = journal->LastState(cont.TCPIPPara.IPAddr, cont.TCPIPPara.CPortNum, &warnings);
        for (const QString& w : warnings) cont.AddLog(QStringLiteral("警告: 更新記録 ") + w, 1);
    }
    ResumeOffer offer;
    if (last && IsUnfinished(*last)) {
        offer = ResumeOfferFor(*last);
        // Nothing is sent before the question: the R/W is taken to wait as the journal says.
        cont.CloseLink();
    } else if (!cont.ProbeBootProgram()) {
        return 0;
    }
    if (!cont.Ui()->AskResume(offer))
        return 0;
    cont.ReWriteMode = 1;
    cont.Resumed = 1;
    if (offer.fromJournal) {
        ApplyJournalRecord(cont, *last);
        cont.BootAttach = 1;
    }
    return 1;
}

}  // namespace

void InstallRecovery(TFlashWrRXCont& cont, const UpdateJournal* journal) {
    cont.RecoverNotFound = [journal](TFlashWrRXCont& c) { return RecoverWaitingRW(c, journal); };
}

ResumeOffer ResumeOfferFor(const JournalRecord& last) {
    ResumeOffer offer;
    offer.fromJournal = true;
    // An update that ended NG names the stage that failed; one cut off, the stage it was in.
    offer.stage = last.stage == QLatin1String(kJournalEnd) ? last.failedStage : JournalStageName(last.stage);
    offer.time = last.time;
    return offer;
}

void ApplyJournalRecord(TFlashWrRXCont& cont, const JournalRecord& record) {
    if (cont.AppSpeedCode < 0)
        cont.AppSpeedCode = record.speedCode;
    if (cont.ModelName[0] == '\0' && !record.model.isEmpty())
        Store(cont.ModelName, record.model);
    if (cont.RomVersion[0] == '\0' && !record.romBefore.isEmpty())
        Store(cont.RomVersion, record.romBefore);
}

QString ResumeQuestion(const ResumeOffer& offer) {
    if (!offer.fromJournal)
        return QStringLiteral(
            "R/Wモジュールはブートプログラムで待機しています（前回の書き込みが中断されたと思われます）。\n"
            "再書込みモードで、今すぐ書き込みを行いますか？");
    return QStringLiteral(
               "このアドレスでの前回のアップデートが終了していません（%1）。\n"
               "R/Wモジュールはブートプログラムで待機していると思われます。\n"
               "再書込みモードで、今すぐ書き込みを行いますか？")
        .arg(When(offer));
}

QString ResumeNotice(const ResumeOffer& offer) {
    return QStringLiteral("前回のアップデートが終了していません（%1）: 再書込みモードで書き込みます。")
        .arg(When(offer));
}

QString ResumeRefusedNotice() {
    return QStringLiteral(
        "R/Wモジュールはブートプログラムで待機していますが、この PC に前回の記録がありません: "
        "--rewrite を付けて実行すると再書込みします。");
}
