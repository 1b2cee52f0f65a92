/*
 * Runs one R/W from start to end and formats the summary table of all of them. RunHost marks the
 * result NG at the "check" stage, opens the host's log file and calls CheckAndUpdate inside a
 * catch-all, so an exception ends only that host, as NG with its text as a message. CheckAndUpdate
 * builds a controller, checks the R/W and stops at the first outcome that applies: check failed,
 * check-only command, version already expected, dry run, update failure, or another version read
 * back.
 */
#include "HostRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <exception>

#include "CliUi.h"
#include "Rollout.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "workflow/FirmUpdate.h"
#include "workflow/Recovery.h"

// Timeout and pauses are set only when given (0 and -1 keep the controller's own); the built-in
// image is loaded before the MCU parameters and target, and a given image after them.
std::unique_ptr<TFlashWrRXCont> MakeController(const Options& o, CliUi& ui, const QByteArray* image) {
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
        cont->ImageName = QFileInfo(o.image).fileName();
    }
    return cont;
}

// A forced log line, so the console ends any shown bar first; false means an NG read, not an
// exception.
bool LoadFile(TFlashWrRXCont& cont, CliUi& ui, const QString& path) {
    const bool ok = cont.LoadImageFile(path);  // an unreadable file throws
    ui.AddLog(ok ? QStringLiteral("OK: Read ROM Data") : QStringLiteral("NG: Read ROM Data"), 1);
    return ok;
}

namespace {

// The host's run from its controller's making to its end; `r` holds NG at "check" on entry.
void CheckAndUpdate(const HostJob& job, CliUi& ui, int index, HostResult& r) {
    const Options& o = job.o;
    const RolloutPolicy& policy = o.policy;
    const bool update = o.command == QLatin1String("update");
    auto cont = MakeController(o, ui, job.image);
    cont->SetXPortEndpoint(job.udp);
    tagTCPIPPara para;
    para.IPMode = 0;
    para.CPortNum = r.host.port;
    para.IPAddr = r.host.address;
    ui.SetConnection(para, o.rewrite);
    ui.SetResume(policy.dryRun ? CliUi::Resume::Report : CliUi::Resume::Rewrite);
    if (update && !o.noResume)
        InstallRecovery(*cont, job.journal);
    // A failed check reports itself (message or log lines); the update is then not tried.
    cont->CheckRW();
    if (!cont->RWCheckOK)
        return;
    r.model = TrimmedField(cont->ModelName);
    r.romBefore = TrimmedField(cont->RomVersion);
    // Told to the rollout before any writing, so model and old version are known even if the
    // update fails.
    job.rollout.SetChecked(index, r);
    if (!update) {
        r.outcome = Outcome::Ok;
        return;
    }
    // Only a version the application itself told counts: a re-write's comes from the journal or
    // nowhere, and its flash is half-written whatever it says.
    if (!cont->ReWriteMode && policy.Skips(r.romBefore)) {
        r.outcome = Outcome::Skipped;
        ui.AddLog(QStringLiteral("ROM Version %1 is the one expected: left as it is (--force updates it)")
                      .arg(r.romBefore),
                  1);
        return;
    }
    if (policy.dryRun) {
        r.outcome = Outcome::Ready;
        ui.AddLog(QStringLiteral("--dry-run: the update would start here; nothing is written"), 1);
        return;
    }
    // A copy, so the job's journal goes in without changing the shared options.
    FirmUpdateSettings settings = o.settings;
    settings.journal = job.journal;
    r.stage = QStringLiteral("update");
    const FirmUpdateResult u = RunFirmUpdate(*cont, ui, settings);
    if (!u.ran || !u.ok) {
        // Not ran: the update never started, shown as the image stage; otherwise the stage the
        // update names as failed.
        r.stage = !u.ran ? QStringLiteral("image") : u.failedStage;
        return;
    }
    r.romAfter = TrimmedField(cont->RomVersion);
    if (!policy.Meant(r.romAfter)) {
        r.stage = QStringLiteral("version");
        ui.Message(
            QStringLiteral("the R/W reads back ROM version %1, not %2: its flash was written and verified, "
                           "but with other firmware than the one meant")
                .arg(r.romAfter, policy.expectVersion));
        return;
    }
    r.outcome = Outcome::Ok;
}

}  // namespace

void RunHost(const HostJob& job, CliUi& ui, int index, HostResult& r) {
    QElapsedTimer clock;
    clock.start();
    r.host = job.o.hosts.at(index);
    r.start = QDateTime::currentDateTime();
    // NG by default: each early return in CheckAndUpdate that sets no outcome leaves the host NG
    // at the stage it reached.
    r.outcome = Outcome::Ng;
    r.stage = QStringLiteral("check");
    // Each stage the face enters goes to the rollout under this host's index.
    ui.SetStageListener([&job, index](const QString& stage) { job.rollout.SetStage(index, stage); });
    ui.EnterStage(r.stage);
    // A log file that cannot be opened is reported but does not stop the host.
    if (!job.o.logDir.isEmpty() && !ui.OpenLogFile(LogFilePath(job.o.logDir, r)))
        ui.Message(QStringLiteral("cannot write a log file in %1").arg(job.o.logDir));
    try {
        CheckAndUpdate(job, ui, index, r);
    } catch (const std::exception& e) {
        r.outcome = Outcome::Ng;
        ui.Message(QString::fromUtf8(e.what()));
    } catch (...) {
        r.outcome = Outcome::Ng;
        ui.Message(QStringLiteral("Unknown error"));
    }
    // A passed host shows "-" in the table's stage column.
    if (r.Passed())
        r.stage.clear();
    r.end = QDateTime::currentDateTime();
    r.seconds = clock.elapsed() / 1000.0;
}

QString LogFilePath(const QString& dir, const HostResult& r) {
    // Address and start time to the second, so runs of one host at least a second apart get
    // different files.
    return QDir(dir).filePath(
        QStringLiteral("%1_%2.log").arg(r.host.address, r.start.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

namespace {
// The stage column holds Japanese names: pad it by display columns, as the stage result lines are.
QString StageColumn(const QString& stage) {
    // The stage result line without its last four characters.
    return StageResultLine(stage, true).chopped(4);
}

QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}
}  // namespace

QString SummaryTable(const QList<HostResult>& results, double wallSeconds) {
    // A negative wallSeconds leaves out the before and after columns and the total line.
    const bool full = wallSeconds >= 0;
    // At least the width of the header "result", widened to the longest outcome word.
    qsizetype resultWidth = 6;
    for (const HostResult& r : results) resultWidth = qMax(resultWidth, OutcomeText(r.outcome).size());
    const auto row = [full, resultWidth](const QString& host, const QString& result, const QString& stage,
                                         const QString& before, const QString& after, const QString& time) {
        // A negative field width pads on the right: the host is left-aligned in 21 columns.
        QString line = QStringLiteral("%1  %2  %3  ")
                           .arg(host, -21)
                           .arg(result, -int(resultWidth))
                           .arg(StageColumn(stage));
        if (full)
            line += QStringLiteral("%1  %2  ").arg(before, -10).arg(after, -10);
        return line + time + QLatin1Char('\n');
    };
    QString table =
        QLatin1Char('\n') + row(QStringLiteral("host"), QStringLiteral("result"), QStringLiteral("stage"),
                                QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("time"));
    for (const HostResult& r : results)
        table +=
            row(r.Label(), OutcomeText(r.outcome), OrDash(r.stage), OrDash(r.romBefore), OrDash(r.romAfter),
                r.start.isNull() ? QStringLiteral("-") : QStringLiteral("%1s").arg(r.seconds, 0, 'f', 1));
    if (full)
        table += QStringLiteral("total %1s\n").arg(wallSeconds, 0, 'f', 1);
    return table;
}
