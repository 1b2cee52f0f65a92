#include "workflow/Recovery.h"

#include <QStringList>

#include "controller/TFlashWrRXCont.h"
#include "journal/UpdateJournal.h"

namespace {

QString When(const ResumeOffer& offer) {
    return QStringLiteral("%1、%2").arg(
        offer.stage, offer.time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
}

QString ImageText(const QString& name, quint16 crc) {
    return QStringLiteral("%1（CRC %2）")
        .arg(name, QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper());
}

// The image that will be written, and whether it is another than the one the cut-off update wrote
// (none when the offer names no image).
QStringList ImageLines(const ResumeOffer& offer) {
    if (offer.imageName.isEmpty())
        return {};
    QStringList lines{QStringLiteral("書き込むファーム: ") + ImageText(offer.imageName, offer.imageCrc)};
    if (!offer.recordedImageName.isEmpty() &&
        (offer.recordedImageName != offer.imageName || offer.recordedImageCrc != offer.imageCrc))
        lines << QStringLiteral("前回書き込み中だったファーム %1 とは異なります。")
                     .arg(ImageText(offer.recordedImageName, offer.recordedImageCrc));
    return lines;
}

int RecoverWaitingRW(TFlashWrRXCont& cont, const UpdateJournal* journal) {
    std::optional<JournalRecord> last;
    if (journal) {
        QStringList warnings;
        last = journal->LastState(cont.TCPIPPara.IPAddr, cont.TCPIPPara.CPortNum, &warnings);
        for (const QString& w : warnings) cont.AddLog(QStringLiteral("警告: 更新記録 ") + w, 1);
    }
    // Only a boot program that answers is offered, whatever the journal says: an R/W that is
    // switched off waits for nothing.
    if (!cont.ProbeBootProgram())
        return 0;
    ResumeOffer offer;
    const bool recorded = last && IsUnfinished(*last);
    if (recorded)
        offer = ResumeOfferFor(*last);
    offer.imageName = cont.ImageName;
    offer.imageCrc = cont.ImageCrc();
    if (!cont.Ui()->AskResume(offer))
        return 0;
    cont.ReWriteMode = 1;
    cont.Resumed = 1;
    if (recorded)
        ApplyJournalRecord(cont, *last);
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
    offer.recordedImageName = last.imageName;
    offer.recordedImageCrc = last.imageCrc;
    return offer;
}

void ApplyJournalRecord(TFlashWrRXCont& cont, const JournalRecord& record) {
    // Only the speed: the model and version it remembers are not what this R/W told in this run.
    if (cont.AppSpeedCode < 0)
        cont.AppSpeedCode = record.speedCode;
}

QString ResumeQuestion(const ResumeOffer& offer) {
    QStringList lines;
    if (offer.fromJournal)
        lines
            << QStringLiteral("このアドレスでの前回のアップデートが終了していません（%1）。").arg(When(offer))
            << QStringLiteral("R/Wモジュールはブートプログラムで待機しています。");
    else
        lines << QStringLiteral(
            "R/Wモジュールはブートプログラムで待機しています（前回の書き込みが中断されたと思われます）。");
    lines << ImageLines(offer) << QStringLiteral("再書込みモードで、今すぐ書き込みを行いますか？");
    return lines.join(QLatin1Char('\n'));
}

QString ResumeNotice(const ResumeOffer& offer) {
    return (QStringList{
                QStringLiteral("前回のアップデートが終了していません（%1）: 再書込みモードで書き込みます。")
                    .arg(When(offer))} +
            ImageLines(offer))
        .join(QLatin1Char(' '));
}

QString ResumeRefusedNotice() {
    return QStringLiteral(
        "R/Wモジュールはブートプログラムで待機していますが、この PC に前回の記録がありません: "
        "--rewrite を付けて実行すると再書込みします。");
}
