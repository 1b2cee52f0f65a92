#include "rollout/HostRun.h"

#include <QDir>
#include <QElapsedTimer>

#include <exception>

#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "rollout/HostUi.h"
#include "rollout/Rollout.h"
#include "workflow/FirmUpdate.h"
#include "workflow/Recovery.h"

std::unique_ptr<TFlashWrRXCont> MakeController(const RolloutSettings& o, HostUi& ui,
                                               const QByteArray* image) {
    auto cont = std::make_unique<TFlashWrRXCont>(nullptr, &ui, tagMCUPara{}, &ui);
    cont->DispDebugInfo = o.debug;
    cont->DispTxInfo = o.tx;
    cont->DispRecInfo = o.rx;
    cont->HiddenLog = ui.HiddenLog();
    if (o.socketTimeout > 0)
        cont->SocketTimeout = o.socketTimeout;
    if (o.testPauseMs >= 0)
        cont->ShortenPauses(o.testPauseMs);
    cont->LoadImageData(EmbeddedFirmwareImage());
    cont->MCUPara = o.para;
    cont->SetTarget(o.para.CPUType, o.para.RomSize);
    if (image) {
        cont->LoadImageData(*image);
        // The journal names the file its image came from.
        cont->ImageName = o.imageName;
    }
    return cont;
}

bool LoadFile(TFlashWrRXCont& cont, HostUi& ui, const QString& path) {
    const bool ok = cont.LoadImageFile(path);  // an unreadable file throws
    ui.AddLog(ok ? QStringLiteral("OK: Read ROM Data") : QStringLiteral("NG: Read ROM Data"), 1);
    return ok;
}

namespace {

// The host's run from its controller's making to its end; `r` holds NG at "check" on entry.
void CheckAndUpdate(const HostJob& job, HostUi& ui, int index, HostResult& r) {
    const RolloutSettings& o = job.s;
    const RolloutPolicy& policy = o.policy;
    const bool update = o.update;
    auto cont = MakeController(o, ui, job.image);
    cont->SetXPortEndpoint(job.udp);
    tagTCPIPPara para;
    para.IPMode = 0;
    para.CPortNum = r.host.port;
    para.IPAddr = r.host.address;
    ui.SetConnection(para, o.rewrite);
    ui.SetResume(policy.dryRun ? HostUi::Resume::Report : HostUi::Resume::Rewrite);
    if (update && !o.noResume)
        InstallRecovery(*cont, job.journal);
    // Said before anything else, so that no line of the check reads as if an update were coming.
    if (update && policy.dryRun)
        ui.AddLog(Rollout::tr("--dry-run: this R/W is only checked; nothing is written"), 1);
    // A failed check reports itself (message or log lines); the update is then not tried.
    cont->CheckRW();
    if (!cont->RWCheckOK)
        return;
    // The row holds only what the R/W told in this run: in re-write mode (a resumed update, or
    // --rewrite) the model and version come from the journal or nowhere.
    if (!cont->ReWriteMode) {
        r.model = TrimmedField(cont->ModelName);
        r.romBefore = TrimmedField(cont->RomVersion);
        job.rollout.SetChecked(index, r);
    }
    if (!update) {
        r.outcome = Outcome::Ok;
        return;
    }
    // Stopped at once while the check ran: the update is not begun.
    if (job.rollout.StoppedAtOnce())
        throw RolloutStopped{};
    // Only a version the application itself told counts: a re-write's comes from the journal or
    // nowhere, and its flash is half-written whatever it says.
    if (!cont->ReWriteMode && policy.Skips(r.romBefore)) {
        r.outcome = Outcome::Skipped;
        ui.AddLog(Rollout::tr("ROM Version %1 is the one expected: left as it is (--force updates it)")
                      .arg(r.romBefore),
                  1);
        return;
    }
    if (policy.dryRun) {
        r.outcome = Outcome::Ready;
        ui.AddLog(Rollout::tr("--dry-run: the update would start here"), 1);
        return;
    }
    FirmUpdateSettings settings = o.firmUpdate;
    settings.journal = job.journal;
    r.stage = QStringLiteral("update");
    const FirmUpdateResult u = RunFirmUpdate(*cont, ui, settings);
    if (!u.ran || !u.ok) {
        r.stage = !u.ran ? QStringLiteral("image") : u.failedStage;
        return;
    }
    r.romAfter = TrimmedField(cont->RomVersion);
    if (!policy.Meant(r.romAfter)) {
        r.stage = QStringLiteral("version");
        // In the log, right after the update's end, where the result is looked for.
        ui.AddLog(Rollout::tr("NG: the R/W reads back ROM version %1, not %2 (--expect-version): its flash "
                              "was written and verified, but with other firmware than the one meant")
                      .arg(r.romAfter, policy.expectVersion),
                  1);
        return;
    }
    r.outcome = Outcome::Ok;
}

}  // namespace

void RunHost(const HostJob& job, HostUi& ui, int index, HostResult& r) {
    QElapsedTimer clock;
    clock.start();
    r.host = job.hosts.at(index);
    r.start = QDateTime::currentDateTime();
    r.outcome = Outcome::Ng;
    r.stage = QStringLiteral("check");
    ui.SetDebugDisplay(job.s.debug);
    ui.SetStageListener([&job, index](const QString& stage) { job.rollout.SetStage(index, stage); });
    ui.EnterStage(r.stage);
    if (!job.s.logDir.isEmpty() && !ui.OpenLogFile(LogFilePath(job.s.logDir, r)))
        ui.Message(Rollout::tr("cannot write a log file in %1").arg(job.s.logDir));
    try {
        CheckAndUpdate(job, ui, index, r);
    } catch (const RolloutStopped&) {
        r.outcome = Outcome::Interrupted;  // its row was written when the run stopped
    } catch (const std::exception& e) {
        r.outcome = Outcome::Ng;
        ui.Message(QString::fromUtf8(e.what()));
    } catch (...) {
        r.outcome = Outcome::Ng;
        ui.Message(Rollout::tr("Unknown error"));
    }
    if (r.Passed())
        r.stage.clear();
    r.end = QDateTime::currentDateTime();
    r.seconds = clock.elapsed() / 1000.0;
    // The log file ends as the run's output does: with the R/W's result.
    ui.EndLogFile(QStringLiteral("結果: ") + r.ResultText());
    ui.Ended(r);
}

QString LogFilePath(const QString& dir, const HostResult& r) {
    return QDir(dir).filePath(
        QStringLiteral("%1_%2.log").arg(r.host.address, r.start.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}
