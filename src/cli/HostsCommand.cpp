#include "HostsCommand.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "CliText.h"
#include "ConsoleUi.h"
#include "Fleet.h"
#include "InTurnRunner.h"
#include "UdpPort.h"
#include "controller/TFlashWrRXCont.h"
#include "journal/UpdateJournal.h"
#include "platform/InterruptWatcher.h"
#include "rollout/HostRun.h"
#include "rollout/ReportFile.h"
#include "rollout/Rollout.h"
#include "rollout/RolloutView.h"
#include "xport/ConfigurationPortGuard.h"

namespace {

void Put(const QString& text) {
    fputs(text.toUtf8().constData(), stdout);
    fflush(stdout);
}

// 0 every host passed, 1 some NG, 3 some host was not tried to its end.
int ExitCodeOf(const QList<HostResult>& results) {
    int code = kExitOk;
    for (const HostResult& r : results) {
        if (r.outcome == Outcome::NotStarted || r.outcome == Outcome::Interrupted)
            return kExitStopped;
        if (!r.Passed())
            code = kExitNg;
    }
    return code;
}

// The report a retry reads, checked against this run's image (`sha256`; empty: not loaded): another
// image is refused, or with --force said. Returns the rows the new report keeps: when it takes the
// retried report's place, the rows of every R/W not retried now, so that the record stays whole.
QList<ReportRecord::Row> RetrySource(const Options& o, ConsoleUi& ui, const QString& sha256) {
    if (o.retryFailed.isEmpty())
        return {};
    ReportRecord record;
    QString error;
    if (!record.Read(o.retryFailed, error))
        throw UsageError{error};
    if (const QString other = record.OtherImage(o.retryFailed, sha256); !other.isEmpty()) {
        if (!o.policy.force)
            throw UsageError{other + QStringLiteral(": its R/Ws would end with other firmware than the ones "
                                                    "it updated; give its image, or --force to retry "
                                                    "with this one")};
        ui.Message(QStringLiteral("warning: ") + other + QStringLiteral(": --force retries with this one"));
    }
    const QFileInfo report(o.report), source(o.retryFailed);
    if (o.report.isEmpty() || !report.exists() || report.canonicalFilePath() != source.canonicalFilePath())
        return {};
    return record.RowsBesides(o.hosts);
}

// What every run ends with, normally or at once: the progress display closed, a line for each R/W
// stopped in the middle, the table, the report closed. Returns the exit status.
int Conclude(HostRunner& runner, ReportFile& report, const QList<HostResult>& results, double wallSeconds) {
    runner.EndProgress(results);
    for (const HostResult& r : results)
        if (r.outcome == Outcome::Interrupted)
            runner.View().Notice(
                Cli::tr("%1: interrupted at %2: the R/W may be left in its boot program; the same update run "
                        "again re-writes it")
                    .arg(r.Label(), r.stage));
    Put(runner.Table(results, wallSeconds));
    int code = ExitCodeOf(results);
    if (!report.Close()) {
        runner.View().Notice(report.Error());
        code = kExitUsage;
    }
    return code;
}

}  // namespace

RolloutSettings SettingsOf(const Options& o) {
    RolloutSettings s;
    s.update = o.command == QLatin1String("update");
    s.rewrite = o.rewrite;
    s.noResume = o.noResume;
    s.debug = o.debug;
    s.tx = o.tx;
    s.rx = o.rx;
    s.para = o.para;
    s.firmUpdate = o.settings;
    s.socketTimeout = o.socketTimeout;
    s.testPauseMs = o.testPauseMs;
    s.imageName = o.image.isEmpty() ? QString() : QFileInfo(o.image).fileName();
    s.logDir = o.logDir;
    s.policy = o.policy;
    return s;
}

QString ResultLine(int exitCode) {
    return exitCode == kExitOk ? QStringLiteral("結果: OK\n") : QStringLiteral("結果: NG\n");
}

int RunHosts(const Options& o, ConsoleUi& ui, bool terminal) {
    QElapsedTimer wall;
    wall.start();
    const RolloutSettings settings = SettingsOf(o);
    // A file for the update is loaded once, before any R/W is touched: one that does not load
    // stops the run instead of letting the built-in image be written in its place.
    auto cont = MakeController(settings, ui);
    const bool imageLoaded = o.image.isEmpty() || LoadFile(*cont, ui, o.image);
    const QByteArray image = cont->ImageBuffer;
    const QByteArray* imageArg = o.image.isEmpty() ? nullptr : &image;
    // The record's and the logs' places are checked before any R/W is touched.
    ReportFile report;
    const ReportFile::RunColumns columns{
        cont->ImageCrc(),
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()),
        o.policy.expectVersion};
    const QList<ReportRecord::Row> kept = RetrySource(o, ui, imageLoaded ? columns.imageSha256 : QString());
    if (!o.report.isEmpty() && !report.Open(o.report, columns, o.hosts, kept))
        throw UsageError{report.Error(), false};
    if (!o.logDir.isEmpty() && !QDir().mkpath(o.logDir))
        throw UsageError{Cli::tr("cannot make the log directory %1").arg(o.logDir), false};

    std::unique_ptr<HostRunner> runner;
    if (o.parallel > 1)
        runner = std::make_unique<FleetRunner>(o, stdout, stderr, terminal);
    else
        runner = std::make_unique<InTurnRunner>(ui);
    Rollout rollout(o.hosts, o.policy, report, runner->View());
    rollout.SetAbortHandler([&](const QList<HostResult>& results) {
        const int code = Conclude(*runner, report, results, wall.elapsed() / 1000.0);
        Put(ResultLine(code));
        fflush(stderr);
        // At once: the running R/Ws' threads and waits are left as they are.
        std::_Exit(code);
    });
    InterruptWatcher interrupts;
    if (!interrupts.Start())
        runner->View().Notice(Cli::tr("Ctrl+C cannot be caught here: it ends the run at once"));
    QObject::connect(&interrupts, &InterruptWatcher::Interrupted, &interrupts,
                     [&rollout](int count) { rollout.Interrupt(count); });
    UpdateJournal journal;
    // One copy of the tool on the device servers' configuration port for the whole run, also
    // between one R/W's speed changes and the next R/W's.
    ConfigurationPortGuard wholeRun;
    if (o.hosts.isEmpty()) {
        runner->View().Notice(
            Cli::tr("nothing to retry: every R/W of %1 ended OK or SKIP").arg(o.retryFailed));
    } else if (!imageLoaded) {
        rollout.FailAll(QStringLiteral("image"));
    } else if (!wholeRun.Acquire() || !runner->TakeUdpPort()) {
        // Every speed change goes through the device servers' UDP configuration port.
        runner->View().Notice(UdpPort::HeldMessage(false));
        rollout.FailAll(QStringLiteral("udp"));
    } else {
        runner->Run(HostJob{settings, o.hosts, imageArg, &journal, nullptr, rollout});
    }
    return Conclude(*runner, report, rollout.Finish(), wall.elapsed() / 1000.0);
}
