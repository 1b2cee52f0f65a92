#include "workflow/FirmUpdate.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <optional>

#include "controller/TFlashWrRXCont.h"
#include "journal/UpdateJournal.h"
#include "platform/Ticks.h"
#include "workflow/Recovery.h"
#include "workflow/UpdateUi.h"

namespace {

constexpr int kStageColumns = 11;

// One of the stages 3 to 6: they all show, run, log and record a failure the same way.
struct Stage {
    const char* running;  // Label1
    const char* title;    // STTitle and the result line's name
    int errStage;
    const char* journal;  // its name in the journal
};

constexpr Stage kIdCheck{"ID照合中...", "ID照合", 1, kJournalIdCheck};
constexpr Stage kErase{"イレース中...", "イレース", 2, kJournalErase};
constexpr Stage kWrite{"ライト中...", "ライト", 3, kJournalWrite};
constexpr Stage kVerify{"ベリファイ中...", "ベリファイ", 4, kJournalVerify};

// The speeds an application is looked for at after a re-write, most likely first.
constexpr int kReadBackOrder[] = {kSpeed9600, kSpeed19200, kSpeed38400, kSpeed115200};

// The journal's side of one run: every line carries the run's identity, written before its stage.
class JournalLines {
  public:
    // `known`: the journal's last record of this R/W in a re-write; when it was cut off, its model
    // and version before are carried on here (this run hears neither from the R/W).
    JournalLines(TFlashWrRXCont& cont, UpdateJournal* journal, UpdateUi& ui, const JournalRecord* known)
        : m_journal(journal), m_ui(ui) {
        if (!m_journal)
            return;
        m_record.host = cont.TCPIPPara.IPAddr;
        m_record.port = cont.TCPIPPara.CPortNum;
        m_record.run = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_record.model = TrimmedField(cont.ModelName);
        m_record.romBefore = TrimmedField(cont.RomVersion);
        if (known && IsUnfinished(*known) && m_record.model.isEmpty() && m_record.romBefore.isEmpty()) {
            m_record.model = known->model;
            m_record.romBefore = known->romBefore;
        }
        m_record.speedCode = cont.ReWriteMode ? cont.AppSpeedCode : cont.RWSpeedCode;
        m_record.imageCrc = cont.ImageCrc();
        m_record.imageSize = cont.ImageBuffer.size();
        m_record.imageName = cont.ImageName;
        m_record.rewrite = cont.ReWriteMode != 0;
    }

    void Stage(const char* stage) { Write(QLatin1String(stage)); }
    void End(const FirmUpdateResult& result, const QString& romAfter) {
        m_record.result = result.ok ? QStringLiteral("OK") : QStringLiteral("NG");
        m_record.failedStage = result.failedStage;
        m_record.romAfter = romAfter;
        Write(QLatin1String(kJournalEnd));
    }

  private:
    void Write(const QString& stage) {
        if (!m_journal)
            return;
        m_record.stage = stage;
        m_record.time = QDateTime::currentDateTime();
        QString error;
        // The update goes on without its record; the user is told once.
        if (!m_journal->Append(m_record, &error) && !m_warned) {
            m_warned = true;
            m_ui.AddLog(
                QStringLiteral("警告: 更新記録を書き込めません（%1: %2）").arg(m_journal->Path(), error), 1);
        }
    }

    UpdateJournal* m_journal;
    UpdateUi& m_ui;
    JournalRecord m_record;
    bool m_warned = false;
};

class Run {
  public:
    Run(TFlashWrRXCont& cont, UpdateUi& ui, const FirmUpdateSettings& settings)
        : m_cont(cont), m_ui(ui), m_settings(settings) {}

    FirmUpdateResult Execute();

  private:
    void ReadBack();
    bool ReadVersionAt(int speedCode);
    void Stages();
    void ProgramMode();
    void WriteSettings();
    template <typename Op>
    void RunStage(const Stage& stage, Op op);
    void RestartAndReadBack();
    void EndBlock();
    void Log(const QString& text) { m_ui.AddLog(text, 1); }

    TFlashWrRXCont& m_cont;
    UpdateUi& m_ui;
    const FirmUpdateSettings& m_settings;
    std::optional<JournalLines> m_journal;
    FirmUpdateResult m_result;
    int m_stageReached = 0;  // ErrStage of the stage under way, for a run ended by an exception
    QString m_stageName;     // ... and its name
    TFlashWrRXCont::AttachResult m_attached = TFlashWrRXCont::kAttachNone;
};

FirmUpdateResult Run::Execute() {
    m_result.ErrStage = 0;
    m_result.ok = true;
    if (!m_cont.ImageLoaded) {
        Log(QStringLiteral("ＲＯＭデータがありません。読み込んでから再実行してください"));
        m_result.ok = false;
        return m_result;
    }
    m_result.ran = true;
    // A re-write knows what the journal knows of this R/W.
    std::optional<JournalRecord> known;
    if (m_cont.ReWriteMode && m_settings.journal)
        known = m_settings.journal->LastState(m_cont.TCPIPPara.IPAddr, m_cont.TCPIPPara.CPortNum);
    if (known)
        ApplyJournalRecord(m_cont, *known);
    m_journal.emplace(m_cont, m_settings.journal, m_ui, known ? &*known : nullptr);
    Log(QString());
    m_ui.SetMainWindowEnabled(false);
    m_ui.OpenResultWindow();
    m_ui.ProcessEvents();
    m_ui.SetInstruction(QStringLiteral("書き込み中は、電源を切らないでください"));
    m_ui.SetStageText(QStringLiteral("書き込み開始..."));
    m_ui.ProcessEvents();
    m_ui.SetTitle(QString());
    try {
        Stages();
    } catch (const std::exception& e) {
        m_result.exceptionMessage = QString::fromUtf8(e.what());
    } catch (...) {
        m_result.exceptionMessage = QStringLiteral("Unknown error");
    }
    // An escaped exception is a failure at the stage it came from, never a success.
    if (!m_result.exceptionMessage.isEmpty()) {
        m_result.ok = false;
        m_result.ErrStage = m_stageReached;
        m_result.failedStage = m_stageName;
    }
    m_journal->End(m_result, m_result.ok ? TrimmedField(m_cont.RomVersion) : QString());
    EndBlock();
    if (!m_result.exceptionMessage.isEmpty())
        m_ui.ShowErrorMessage(m_result.exceptionMessage);
    return m_result;
}

void Run::Stages() {
    ProgramMode();
    WriteSettings();
    const int progMode = m_settings.ProgModeSw;
    // A boot program found in its program/erase command wait has had its transition and ID code.
    RunStage(kIdCheck, [&] {
        return m_attached == TFlashWrRXCont::kAttachProgErase ? 1 : m_cont.IDCodeCheck(progMode);
    });
    RunStage(kErase, [&] { return m_cont.EraseUserArea(progMode); });
    RunStage(kWrite, [&] {
        return m_cont.ProgramUserArea([this](const QString& a) { m_ui.SetAddressText(a); }, progMode);
    });
    RunStage(kVerify, [&] { return m_cont.CheckFlashCrc(); });
    m_stageReached = 0;
    m_stageName = QStringLiteral("ROM Version");
    if (m_result.ok)
        RestartAndReadBack();
}

void Run::ProgramMode() {
    // Entering program mode is part of the setup, as far as a failure report goes.
    m_stageName = QStringLiteral("書込設定");
    m_ui.SetTitle(QString());
    m_journal->Stage(kJournalProgMode);
    m_cont.SetProgMode();
    // A plain sleep: the R/W is resetting into its boot program.
    Ticks::SleepMs(m_settings.ResetWait);
    m_cont.RxFlush();
}

void Run::WriteSettings() {
    if (m_cont.RWSpeedCode != kSpeed19200) {
        m_cont.ChangeLinkSpeed(kSpeed19200);
        m_cont.OpenLink();
    }
    m_ui.SetStageText(QStringLiteral("書込設定中..."));
    m_ui.SetTitle(QString());
    m_ui.SetAddressText(QString());
    m_ui.ProcessEvents();
    m_cont.RxFlush();
    m_journal->Stage(kJournalSetup);
    m_result.ok = m_cont.BootSetup();
    // A boot program that a cut-off update left matched answers no matching: it is found where
    // it waits and taken on from there.
    if (!m_result.ok && m_cont.ReWriteMode) {
        m_attached = m_cont.AttachBootProgram();
        m_result.ok = m_attached != TFlashWrRXCont::kAttachNone;
    }
    Log(StageResultLine(m_stageName, m_result.ok));
    if (!m_result.ok)
        m_result.failedStage = m_stageName;
}

template <typename Op>
void Run::RunStage(const Stage& stage, Op op) {
    if (!m_result.ok)
        return;
    m_stageReached = stage.errStage;
    m_stageName = QString::fromUtf8(stage.title);
    m_ui.SetStageText(QString::fromUtf8(stage.running));
    m_ui.SetTitle(m_stageName);
    m_ui.SetAddressText(QString());
    m_ui.ProcessEvents();
    m_journal->Stage(stage.journal);
    m_result.ok = op();
    Log(StageResultLine(m_stageName, m_result.ok));
    if (!m_result.ok) {
        m_result.ErrStage = stage.errStage;
        m_result.failedStage = m_stageName;
    }
}

void Run::RestartAndReadBack() {
    m_journal->Stage(kJournalRestart);
    m_cont.BootRestart();
    Ticks::SleepMs(m_settings.ResetWait);
    ReadBack();
    if (m_result.ok) {
        Log(QStringLiteral("ROM Verision : ") + QString::fromLatin1(m_cont.RomVersion));
    } else {
        m_result.failedStage = m_stageName;
        Log(QStringLiteral("NG : Get ROM Version"));
    }
}

void Run::ReadBack() {
    // A re-write reads the version at the speed the journal recorded for the application, if any.
    const int first =
        m_cont.ReWriteMode && m_cont.AppSpeedCode >= 0 ? m_cont.AppSpeedCode : m_cont.RWSpeedCode;
    m_result.ok = ReadVersionAt(first);
    if (m_result.ok || !m_cont.ReWriteMode)
        return;
    // The flash CRC has passed: an application that answers at another speed is a success.
    for (const int code : kReadBackOrder) {
        if (code == first)
            continue;
        m_ui.ProcessEvents();
        if ((m_result.ok = ReadVersionAt(code)))
            return;
    }
}

bool Run::ReadVersionAt(int speedCode) {
    m_cont.ChangeLinkSpeed(speedCode);
    m_cont.OpenLink();
    m_cont.RxFlush();
    if (!m_cont.ReadRomVersion(0))
        return false;
    // Where the application answered is where it runs from now on.
    m_cont.RWSpeedCode = speedCode;
    return true;
}

void Run::EndBlock() {
    m_ui.SetTitle(QString());
    if (m_result.ok) {
        Log(QStringLiteral("アップデートが正常に終了しました。"));
        Log(QString());
        m_ui.SetInstruction(QStringLiteral("アップデートが正常に終了しました"));
        m_ui.ShowResult(true);
        if (m_cont.ReWriteMode)
            m_ui.DisableUpdateCommands();
    } else {
        Log(QStringLiteral("アップデートに失敗しました。"));
        Log(QString());
        m_ui.SetInstruction(QStringLiteral("アップデートに失敗しました"));
        m_ui.ShowResult(false);
        m_ui.SetMainWindowEnabled(true);
        m_ui.DisableUpdateCommands();
        for (const QString& line : FailureGuidance(m_result.ErrStage)) Log(line);
        // The journal holds the unfinished update: the next run finds it and re-writes the R/W.
        Log(RunAgainGuidance());
    }
    m_ui.CloseResultWindow();
    m_ui.SetTitle(QString());
    m_ui.SetGauge(0);
    m_ui.SetMainWindowEnabled(true);
}

}  // namespace

FirmUpdateResult RunFirmUpdate(TFlashWrRXCont& cont, UpdateUi& ui, const FirmUpdateSettings& settings) {
    return Run(cont, ui, settings).Execute();
}

QString TrimmedField(const char* field) {
    return QString::fromLatin1(field).trimmed();
}

int DisplayColumns(const QString& text) {
    int columns = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Half-width katakana take one column like ASCII; everything else beyond Latin-1 takes two.
        columns += (u <= 0xFF || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
    }
    return columns;
}

QString StageResultLine(const QString& stage, bool ok) {
    const int pad = qMax(0, kStageColumns - DisplayColumns(stage));
    return stage + QString(pad, QLatin1Char(' ')) + (ok ? QStringLiteral(": OK") : QStringLiteral(": NG"));
}

QString RunAgainGuidance() {
    return QCoreApplication::translate("FirmUpdate", "Running the same update again re-writes the R/W.");
}

QStringList FailureGuidance(int errStage) {
    const QString powerCycle = QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。");
    switch (errStage) {
        case 3:
            return {powerCycle, QStringLiteral("再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一"
                                               "度書き込みを行ってください。")};
        case 1:
        case 2:
        case 4:
            return {powerCycle, QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。")};
        default:
            return {QStringLiteral("R/Wの接続、設定を確認してください。"), powerCycle,
                    QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。")};
    }
}
