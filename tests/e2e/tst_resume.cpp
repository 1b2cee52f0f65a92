// Updates that were cut off (a power cut at a page, the program killed while it writes), then
// recovered by the command line: the real vq7update-cli against the simulator in this process, the
// update journal in a folder of each test's own.

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <memory>

#include "CliRunner.h"
#include "SimHarness.h"
#include "image/EmbeddedImage.h"
#include "journal/UpdateJournal.h"
#include "workflow/FirmUpdate.h"
#include "workflow/Recovery.h"

namespace {

constexpr int kRunTimeoutMs = 90000;
const QString kNewVersionLine = QStringLiteral("ROM Verision : 1.01.0000\n");
// The start of the line that says an update the journal knows is resumed (ResumeNotice).
const QString kResuming = QStringLiteral("前回のアップデートが終了していません（");
constexpr int kAppBitRate = 38400;  // the R/W's application: not the speed re-write mode restores

CliRun RunCli(const QStringList& args) {
    return RunCli(args, kRunTimeoutMs);
}

// An R/W whose application runs at 38,400 bit/s.
SimOptions AppAt38400() {
    SimOptions o = TestSimOptions();
    o.app.bitRate = kAppBitRate;
    return o;
}

// ... whose power is cut at the 40th page written: it comes back up in its boot program with a
// half-written flash, once.
SimOptions PowerCutOptions() {
    SimOptions o = AppAt38400();
    o.boot.powerCutAtPage = 40;
    return o;
}

QStringList UpdateArgs(SimHarness& sim, const QStringList& extra = {}) {
    return QStringList{QStringLiteral("update"), QStringLiteral("--host"), QString::fromLatin1(kSimAddress)} +
           CliLinkArgs(sim.Port()) + extra;
}

// Every line names the image a re-write writes; here the built-in one.
const QString kWritesBuiltIn = QStringLiteral("書き込むファーム: built-in（CRC ");
const QString kOtherImage = QStringLiteral("とは異なります");

// An R/W like PowerCutOptions' whose programming takes its time, so that a kill comes while it
// writes; no power cut.
SimOptions SlowWriteOptions() {
    SimOptions o = AppAt38400();
    o.boot.realTime = true;
    o.boot.pageProgramMs = 2;
    return o;
}

// The report's row of the one R/W, by column.
QStringList ReportRow(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return lines.size() < 2 ? QStringList()
                            : QString::fromUtf8(lines.at(1)).trimmed().split(QLatin1Char(','));
}

// The R/W's flash holds the image, completely, and its application answers at its own speed.
void CheckRecovered(SimHarness& sim, const CliRun& run) {
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
    QVERIFY(run.out.contains(kNewVersionLine));
    QVERIFY(Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
    QVERIFY(sim.Flash().ProgramComplete());
    QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
    QCOMPARE(sim.Server().SerialBitRate(), kAppBitRate);
}

}  // namespace

class TestResume : public QObject {
    Q_OBJECT

    std::unique_ptr<CliDataHome> m_data;

  private slots:
    void initTestCase() { QVERIFY2(QFile::exists(CliPath()), qPrintable(CliPath())); }
    void init() { m_data = std::make_unique<CliDataHome>(); }

    // A power cut at a page leaves the R/W in its boot program, where no search finds it; the same
    // update run again learns from the journal that its update there was cut off, re-writes it
    // without asking, and reads the version back at the speed the journal recorded. --no-resume
    // leaves it alone.
    void resumeAfterPowerCut() {
        SimHarness sim(PowerCutOptions());
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const CliRun cut = RunCli(UpdateArgs(sim));
        QVERIFY2(cut.finished && cut.exitCode == 1, qPrintable(cut.Describe()));
        QVERIFY(!sim.Flash().ProgramComplete());
        const QByteArray halfWritten = sim.Flash().Data();

        // Without the recovery the search alone decides, as before: nothing found, nothing written.
        const CliRun plain = RunCli(UpdateArgs(sim, {QStringLiteral("--no-resume")}));
        QVERIFY2(plain.finished && plain.exitCode == 1 && !plain.out.contains(kResuming),
                 qPrintable(plain.Describe()));
        QVERIFY(sim.Flash().Data() == halfWritten);

        const CliRun again = RunCli(UpdateArgs(sim));
        QVERIFY2(again.out.contains(kResuming + QStringLiteral("ライト、")), qPrintable(again.Describe()));
        CheckRecovered(sim, again);
    }

    // Without the journal only a probe finds the boot program: nothing is written, the run ends NG
    // and says that --rewrite re-writes it; with --rewrite it does, though the application then
    // answers at another speed than re-write mode restores (the read-back tries the others).
    void rewriteWithoutJournal() {
        SimHarness sim(PowerCutOptions());
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const CliRun cut = RunCli(UpdateArgs(sim));
        QVERIFY2(cut.finished && cut.exitCode == 1, qPrintable(cut.Describe()));
        QVERIFY(QFile::remove(m_data->JournalPath()));
        const QByteArray halfWritten = sim.Flash().Data();

        const CliRun refused = RunCli(UpdateArgs(sim));
        QVERIFY2(refused.finished && refused.exitCode == 1, qPrintable(refused.Describe()));
        QVERIFY(refused.out.contains(ResumeRefusedNotice()));
        QVERIFY(ResumeRefusedNotice().contains(QStringLiteral("--rewrite")));
        QVERIFY(!refused.out.contains(kResuming));
        QVERIFY(sim.Flash().Data() == halfWritten);

        CheckRecovered(sim, RunCli(UpdateArgs(sim, {QStringLiteral("--rewrite")})));
    }

    // Killed while it writes: the boot program is left matched at 115,200 bit/s, in its
    // programming state. The journal says where the update stood; the next run finds the boot
    // program by its status, ends the programming and goes straight on to the erase (no
    // transition, no ID code: the boot program stands in its program/erase command wait).
    void resumeAfterKill() {
        SimHarness sim(SlowWriteOptions());
        KillWhileWriting(sim);
        if (QTest::currentTestFailed())
            return;

        const CliRun journal = RunCli({QStringLiteral("journal")}, kRunTimeoutMs);
        const QRegularExpression unfinished(
            QStringLiteral("\n127\\.0\\.0\\.2:%1 +unfinished +ライト ").arg(sim.Port()));
        QVERIFY2(journal.out.contains(unfinished), qPrintable(journal.Describe()));

        const CliRun again = RunCli(UpdateArgs(sim));
        QVERIFY2(again.out.contains(kResuming + QStringLiteral("ライト、")), qPrintable(again.Describe()));
        QVERIFY(again.out.contains(kWritesBuiltIn) && !again.out.contains(kOtherImage));
        CheckRecovered(sim, again);
    }

    // Another PC, or this one without its journal, after a kill while writing: the probe finds the
    // boot program at 115,200 bit/s (the run says --rewrite would re-write it, and writes
    // nothing), and --rewrite re-writes it from there.
    void rewriteAfterKillWithoutJournal() {
        SimHarness sim(SlowWriteOptions());
        KillWhileWriting(sim);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::remove(m_data->JournalPath()));
        const QByteArray halfWritten = sim.Flash().Data();

        const CliRun refused = RunCli(UpdateArgs(sim));
        QVERIFY2(refused.finished && refused.exitCode == 1 && refused.out.contains(ResumeRefusedNotice()),
                 qPrintable(refused.Describe()));
        QVERIFY(sim.Flash().Data() == halfWritten);

        CheckRecovered(sim, RunCli(UpdateArgs(sim, {QStringLiteral("--rewrite")})));
    }

    // An old record of a cut-off update, but the R/W behind the device server answers nothing
    // (switched off): no re-write is announced, and the report's row shows no model or version,
    // which this run never heard.
    void oldRecordSilentRw() {
        SimOptions o = TestSimOptions();
        o.app.silent = true;
        SimHarness sim(o);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        QVERIFY(
            UpdateJournal(m_data->JournalPath()).Append(CutOffRecord(sim, QStringLiteral("built-in"), 0)));
        const QString report = m_data->Path() + QStringLiteral("/report.csv");

        const CliRun run = RunCli(UpdateArgs(sim, {QStringLiteral("--report"), report}));
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.Describe()));
        QVERIFY2(!run.out.contains(kResuming) && !run.out.contains(QStringLiteral("再書")),
                 qPrintable(run.Describe()));
        QVERIFY(!run.out.contains(QStringLiteral("VQ7X-N417")) &&
                !run.out.contains(QStringLiteral("0.98.0000")));
        const QStringList row = ReportRow(report);
        QVERIFY2(row.size() > 4, qPrintable(row.join(',')));
        QCOMPARE(row.mid(2, 3), (QStringList{QString(), QString(), QString()}));
    }

    // The record says the cut-off update wrote another image than this run's: the notice names
    // both, and the re-write writes this run's.
    void recordedImageDiffers() {
        SimHarness sim(AppAt38400());
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        sim.Flash().SetProgramComplete(false);
        sim.Rw().EnterBoot();  // as a power cut during the write leaves it
        QVERIFY(UpdateJournal(m_data->JournalPath())
                    .Append(CutOffRecord(sim, QStringLiteral("old.mot"), 0x1234)));

        const CliRun run = RunCli(UpdateArgs(sim));
        QVERIFY2(run.out.contains(kWritesBuiltIn), qPrintable(run.Describe()));
        QVERIFY2(run.out.contains(QStringLiteral("old.mot（CRC 1234） ") + kOtherImage),
                 qPrintable(run.Describe()));
        CheckRecovered(sim, run);
    }

  private:
    // Starts `sim` with old firmware, runs the update and kills it once the journal has the write
    // on the disk: the stage the next run must find there.
    void KillWhileWriting(SimHarness& sim) {
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        CliRunSetup setup;
        setup.timeoutMs = kRunTimeoutMs;
        const auto writing = [this](const QString&) {
            QFile journal(m_data->JournalPath());
            return journal.open(QIODevice::ReadOnly) && journal.readAll().contains("\"stage\":\"write\"");
        };
        setup.signalsToSend = {{SIGKILL, writing}};
        const CliRun killed = RunCli(UpdateArgs(sim), setup);
        QVERIFY2(!killed.finished && !killed.out.contains(StageResultLine(QStringLiteral("ライト"), true)),
                 qPrintable(killed.Describe()));
        QVERIFY(!sim.Flash().ProgramComplete());
    }
};

QTEST_GUILESS_MAIN(TestResume)
#include "tst_resume.moc"
