// Every way an update can go wrong, run with the real command-line program against the simulator:
// the result, the failing stage, the program's guidance for that stage, and (where the failure left
// the device half-written) a recovery run on the same device that leaves its flash equal to the
// image. The runs take the tests' short pauses; one sound update keeps the program's own.

#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "CliRunner.h"
#include "SimHarness.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "workflow/FirmUpdate.h"

namespace {

const QString kSettings = QStringLiteral("書込設定");
const QString kId = QStringLiteral("ID照合");
const QString kErase = QStringLiteral("イレース");
const QString kWrite = QStringLiteral("ライト");
const QString kVerify = QStringLiteral("ベリファイ");
const QStringList kStages = {kSettings, kId, kErase, kWrite, kVerify};

const QString kNewVersion = QStringLiteral("ROM Verision : 1.01.0000");
const QString kNoVersion = QStringLiteral("NG : Get ROM Version");
const QString kSucceeded = QStringLiteral("アップデートが正常に終了しました。");
const QString kFailed = QStringLiteral("アップデートに失敗しました。");
const QString kNotFound = QStringLiteral("R/Wモジュールが見つかりませんでした。");
const QString kCheckConnection = QStringLiteral("R/Wの接続を確認してください。");
const QString kWrongModel =
    QStringLiteral("対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");

// The longest any run may take: a guard against a hang, not a measure.
constexpr int kRunLimitMs = 90000;

// The stages' result lines, as the program writes them.
QStringList Ok(std::initializer_list<QString> stages) {
    QStringList lines;
    for (const QString& s : stages) lines << StageResultLine(s, true);
    return lines;
}
QString Ng(const QString& stage) {
    return StageResultLine(stage, false);
}
const QStringList kAllStagesOk = Ok({kSettings, kId, kErase, kWrite, kVerify});
const QStringList kSucceededEnd = {kNewVersion, kSucceeded};

// The lines a row is judged by; everything else the program prints is detail.
bool IsOutcomeLine(const QString& line) {
    static const QStringList lines = [] {
        QStringList l = {kNewVersion, kNoVersion,       kSucceeded, kFailed,
                         kNotFound,   kCheckConnection, kWrongModel};
        for (int errStage = 0; errStage <= 4; ++errStage) l += FailureGuidance(errStage);
        for (const QString& stage : kStages)
            l << StageResultLine(stage, true) << StageResultLine(stage, false);
        return l;
    }();
    return lines.contains(line);
}

struct Row {
    const char* name;
    std::function<void(SimOptions&)> fault;
    QStringList expected;  // outcome lines in order, without the guidance
    int errStage;          // the stage the guidance is for; -1: stopped by the start-up check
    QStringList extraArgs = {};
    bool rewrite = false;  // the R/W waits in its boot program, and the run is in re-write mode
};

// Sends at full speed (no real-time timing) with the tests' short pauses, so a row costs little
// more than the time-outs its fault runs into.
const QList<Row>& Matrix() {
    static const QList<Row> rows = {
        {"no answer on UDP", [](SimOptions& o) { o.xport.noAnswer = true; },
         Ok({kSettings}) + QStringList{Ng(kId), kFailed}, 1},
        // Re-write mode sets 19200 bit/s without being heard: the device server stays at 9600.
        {"no answer on UDP, re-write mode",
         [](SimOptions& o) {
             o.xport.noAnswer = true;
             o.server.selector = SimBitRateSelector(9600);
         },
         {Ng(kSettings), kFailed},
         0,
         {},
         true},
        {"no UDP acknowledgement", [](SimOptions& o) { o.xport.noAck = true; }, kAllStagesOk + kSucceededEnd,
         0},
        {"wrong model", [](SimOptions& o) { o.app.modelName = "N999X9   "; }, {kWrongModel}, -1},
        {"R/W silent at every speed",
         [](SimOptions& o) { o.app.silent = true; },
         {kNotFound, kCheckConnection, kNotFound},
         -1},
        {"program-mode request ignored",
         [](SimOptions& o) { o.app.ignoreProgMode = true; },
         {Ng(kSettings), kFailed},
         0},
        {"bit-rate matching fails",
         [](SimOptions& o) { o.boot.noMatching = true; },
         {Ng(kSettings), kFailed},
         0},
        {"another MCU than the tool is set up for",
         [](SimOptions& o) { o.boot.cpuType = kCpuRX630; },
         {Ng(kSettings), kFailed},
         0},
        {"device selection refused",
         [](SimOptions& o) { o.boot.refuseDevice = true; },
         {Ng(kSettings), kFailed},
         0},
        {"new bit rate refused",
         [](SimOptions& o) { o.boot.refuseBitRate = true; },
         {Ng(kSettings), kFailed},
         0},
        {"no confirmation at the new speed", [](SimOptions& o) { o.boot.noConfirmation = true; },
         Ok({kSettings}) + QStringList{Ng(kId), kFailed}, 1},
        // --debug: the ID codes the tool offers must not show in the log without the TX dump.
        {"ID-protected, unknown code",
         [](SimOptions& o) { o.boot.idCode = "0123456789ABCDEF"; },
         Ok({kSettings}) + QStringList{Ng(kId), kFailed},
         1,
         {QStringLiteral("--debug")}},
        {"erase refused at block 5", [](SimOptions& o) { o.boot.refuseBlock = 5; },
         Ok({kSettings, kId}) + QStringList{Ng(kErase), kFailed}, 2},
        {"page 100 refused", [](SimOptions& o) { o.boot.refusePage = 100; },
         Ok({kSettings, kId, kErase}) + QStringList{Ng(kWrite), kFailed}, 3},
        {"link dropped at page 200", [](SimOptions& o) { o.boot.dropLinkAtPage = 200; },
         Ok({kSettings, kId, kErase}) + QStringList{Ng(kWrite), kFailed}, 3},
        {"device server reset at page 300", [](SimOptions& o) { o.boot.resetServerAtPage = 300; },
         Ok({kSettings, kId, kErase}) + QStringList{Ng(kWrite), kFailed}, 3},
        {"silent flash corruption", [](SimOptions& o) { o.boot.corruptPage = 7; },
         Ok({kSettings, kId, kErase, kWrite}) + QStringList{Ng(kVerify), kFailed}, 4},
        {"wrong CRC answer", [](SimOptions& o) { o.boot.wrongCrc = true; },
         Ok({kSettings, kId, kErase, kWrite}) + QStringList{Ng(kVerify), kFailed}, 4},
        {"no restart echo", [](SimOptions& o) { o.boot.noRestartEcho = true; }, kAllStagesOk + kSucceededEnd,
         0},
        {"ROM version unreadable after restart", [](SimOptions& o) { o.boot.noVersionAfterRestart = true; },
         kAllStagesOk + QStringList{kNoVersion, kFailed}, 0},
        {"application at another speed after restart",
         [](SimOptions& o) { o.boot.appBitRateAfterRestart = 38400; },
         kAllStagesOk + QStringList{kNoVersion, kFailed}, 0},
        {"device selection answered after 700 ms",
         [](SimOptions& o) {
             o.boot.delayCommand = 0x10;
             o.boot.delayMs = 700;
         },
         kAllStagesOk + kSucceededEnd, 0},
        {"device selection answered after 1100 ms",
         [](SimOptions& o) {
             o.boot.delayCommand = 0x10;
             o.boot.delayMs = 1100;
         },
         {Ng(kSettings), kFailed},
         0},
        {"flash CRC answered after 1100 ms",
         [](SimOptions& o) {
             o.boot.delayCommand = 0x9F;
             o.boot.delayMs = 1100;
         },
         Ok({kSettings, kId, kErase, kWrite}) + QStringList{Ng(kVerify), kFailed}, 4},
    };
    return rows;
}

struct MatrixRun {
    bool finished = false;
    int exitCode = -1;
    QStringList lines;
    double seconds = 0;
};

// One update by the CLI against the in-process simulator, both output channels in order.
MatrixRun RunUpdate(SimHarness& sim, const QStringList& extraArgs, CliPauses pauses = CliPauses::Test) {
    const QStringList args = QStringList{QStringLiteral("update"),         QStringLiteral("--host"),
                                         QString::fromLatin1(kSimAddress), QStringLiteral("--port"),
                                         QString::number(sim.Port()),      QStringLiteral("--udp-port"),
                                         QString::number(TestUdpPort())} +
                             extraArgs;
    const CliRun run = RunCli(args, kRunLimitMs, true, pauses);
    return {run.finished, run.exitCode, run.OutLines(), run.seconds};
}

QStringList Outcome(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines)
        if (IsOutcomeLine(line))
            out << line;
    return out;
}

QString Hex(const quint8* bytes, int n) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), n).toHex(' ').toUpper());
}

}  // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY2(QFile::exists(CliPath()), qPrintable(CliPath())); }

    void matrix_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < Matrix().size(); ++i) QTest::newRow(Matrix()[i].name) << i;
    }
    void matrix() {
        QFETCH(int, row);
        const Row& r = Matrix()[row];
        // A journal of the row's own: an earlier row's unfinished update must not be taken up here.
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        SimOptions options = TestSimOptions();
        r.fault(options);
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const QByteArray old = sim.Flash().Data();
        QStringList args = r.extraArgs;
        if (r.rewrite) {
            sim.Rw().EnterBoot();
            args << QStringLiteral("--rewrite");
        }

        const MatrixRun run = RunUpdate(sim, args);
        QVERIFY2(run.finished, "still running at the limit");
        const bool ok = r.expected.contains(kSucceeded);
        QCOMPARE(run.exitCode, ok ? 0 : 1);
        QVERIFY(run.lines.contains(ok ? QStringLiteral("結果: OK") : QStringLiteral("結果: NG")));
        QStringList expected = r.expected;
        if (r.errStage >= 0 && !ok)
            expected += FailureGuidance(r.errStage);
        QCOMPARE(Outcome(run.lines), expected);
        qInfo("%s: %.1f s", r.name, run.seconds);

        if (r.extraArgs.contains(QStringLiteral("--debug"))) {
            const QString all = run.lines.join('\n');
            for (const quint8* id : {TFlashWrRXCont::IDCode1, TFlashWrRXCont::IDCode2}) {
                QVERIFY(!all.contains(Hex(id, 16)));
                QVERIFY(!all.contains(QString::fromLatin1(reinterpret_cast<const char*>(id), 16)));
            }
        }

        const QByteArray image = EmbeddedFirmwareImage();
        if (ok) {
            QVERIFY(Updated(sim.Flash().Data()) == Updated(image));
            return;
        }
        if (!r.expected.contains(StageResultLine(kErase, true)) && r.errStage < 2) {
            QVERIFY(sim.Flash().Data() == old);  // nothing was touched
            return;
        }
        if (r.errStage < 2) {
            QVERIFY(Updated(sim.Flash().Data()) == Updated(image));  // failed after a good write
            return;
        }

        // Power-cycle the repaired device; one that comes up in its boot program is what re-write
        // mode is for, and its application then answers at the speed re-write mode restores.
        sim.Rw().ClearFaults();
        sim.Rw().PowerCycle();
        const bool bootMode = sim.Rw().CurrentMode() == SimRw::Mode::Boot;
        QCOMPARE(bootMode, r.errStage != 4);
        QStringList againArgs;
        if (bootMode) {
            sim.Rw().Application().SetBitRate(9600);
            againArgs << QStringLiteral("--rewrite");
        }
        const MatrixRun again = RunUpdate(sim, againArgs);
        QVERIFY(again.finished);
        QCOMPARE(Outcome(again.lines), kAllStagesOk + kSucceededEnd);
        QCOMPARE(again.exitCode, 0);
        QVERIFY(Updated(sim.Flash().Data()) == Updated(image));
        QVERIFY(sim.Flash().ProgramComplete());
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
    }

    // The program's own pauses, as the whole-update benchmark counts them: a sound update takes at
    // least per speed change two openings of the configuration port, the pause before the write
    // and the one after the acknowledgement; two reset waits; the pauses before bit-rate matching
    // and after the new bit rate.
    void programPauses() {
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        int speedChanges = 0;
        QObject::connect(&sim.Server(), &SimDeviceServer::UnitReset, [&] { ++speedChanges; });

        const MatrixRun run = RunUpdate(sim, {}, CliPauses::Program);

        QVERIFY(run.finished);
        QCOMPARE(Outcome(run.lines), kAllStagesOk + kSucceededEnd);
        QCOMPARE(speedChanges, 3);  // found at 19200 bit/s, 115200 for the boot program, 19200 again
        const TFlashWrRXCont program(nullptr, nullptr, {}, nullptr);
        const FirmUpdateSettings settings;
        const int perChangeMs = 2 * program.UdpOpenPauseMs + program.UdpWritePauseMs + program.UdpAckPauseMs;
        const int pausesMs = speedChanges * perChangeMs + 2 * settings.ResetWait + program.SyncPauseMs +
                             program.BitRatePauseMs;
        QVERIFY2(run.seconds * 1000 >= pausesMs,
                 qPrintable(QStringLiteral("%1 s, pauses %2 ms").arg(run.seconds).arg(pausesMs)));
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
