// Every way an update can go wrong, run with the real command-line program against the simulator:
// the result, the failing stage, the guidance, a bounded duration, and (where the failure left the
// device half-written) a recovery run on the same device that leaves its flash equal to the image.

#include <QTest>

#include <functional>

#include "CliRunner.h"
#include "SimHarness.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"

namespace {


const QString kSettings = QStringLiteral("書込設定   : ");
const QString kId = QStringLiteral("ID照合     : ");
const QString kErase = QStringLiteral("イレース   : ");
const QString kWrite = QStringLiteral("ライト     : ");
const QString kVerify = QStringLiteral("ベリファイ : ");
const QString kNewVersion = QStringLiteral("ROM Verision : 1.01.0000");
const QString kNoVersion = QStringLiteral("NG : Get ROM Version");
const QString kSucceeded = QStringLiteral("アップデートが正常に終了しました。");
const QString kFailed = QStringLiteral("アップデートに失敗しました。");
const QString kNotFound = QStringLiteral("R/Wモジュールが見つかりませんでした。");
const QString kCheckConnection = QStringLiteral("R/Wの接続を確認してください。");
const QString kWrongModel =
    QStringLiteral("対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");

const QString kCheckLink = QStringLiteral("R/Wの接続、設定を確認してください。");
const QString kPowerCycle = QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。");
const QString kAgain = QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。");
const QString kAgainReWrite = QStringLiteral(
    "再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。");

// The lines a row is judged by; everything else the program prints is detail.
const QStringList kOutcomeLines = {kNewVersion, kNoVersion,       kSucceeded,   kFailed,
                                   kNotFound,   kCheckConnection, kWrongModel,  kCheckLink,
                                   kPowerCycle, kAgain,           kAgainReWrite};
const QStringList kStageNames = {kSettings, kId, kErase, kWrite, kVerify};

QStringList Ok(std::initializer_list<QString> stages) {
    QStringList lines;
    for (const QString& s : stages) lines << s + QStringLiteral("OK");
    return lines;
}
const QStringList kAllStagesOk = Ok({kSettings, kId, kErase, kWrite, kVerify});
const QStringList kSucceededEnd = {kNewVersion, kSucceeded};

// The guidance the tool gives for the stage a run failed in (-1: the R/W was not accepted).
QStringList Guidance(int errStage) {
    switch (errStage) {
        case 0:
            return {kCheckLink, kPowerCycle, kAgain};
        case 3:
            return {kPowerCycle, kAgainReWrite};
        default:
            return {kPowerCycle, kAgain};
    }
}

// The stage a run failed in, told by its NG result line: ErrStage as the workflow sets it.
int ErrStageOf(const QStringList& lines) {
    const int stages[] = {0, 1, 2, 3, 4};
    for (int i = 0; i < kStageNames.size(); ++i)
        if (lines.contains(kStageNames[i] + QStringLiteral("NG")))
            return stages[i];
    return 0;
}

struct Row {
    const char* name;
    std::function<void(SimOptions&)> fault;
    QStringList expected;  // outcome lines, in order
    int errStage;          // -1: stopped by the start-up check
    int boundSeconds;      // the time-outs involved, with a wide margin for a loaded machine
    QStringList extraArgs = {};
};

// Sends at full speed (no real-time timing); a full update still costs about ten seconds in the
// device server's fixed pauses, so the bounds below are that plus the row's time-outs.
const QList<Row>& Matrix() {
    static const QList<Row> rows = {
        {"no answer on UDP", [](SimOptions& o) { o.xport.noAnswer = true; },
         Ok({kSettings}) + QStringList{kId + "NG", kFailed}, 1, 90},
        {"no UDP acknowledgement", [](SimOptions& o) { o.xport.noAck = true; }, kAllStagesOk + kSucceededEnd,
         0, 90},
        {"wrong model", [](SimOptions& o) { o.app.modelName = "N999X9   "; }, {kWrongModel}, -1, 60},
        {"R/W silent at every speed",
         [](SimOptions& o) { o.app.silent = true; },
         {kNotFound, kCheckConnection, kNotFound},
         -1,
         90},
        {"program-mode request ignored",
         [](SimOptions& o) { o.app.ignoreProgMode = true; },
         {kSettings + "NG", kFailed},
         0,
         90},
        {"bit-rate matching fails",
         [](SimOptions& o) { o.boot.noMatching = true; },
         {kSettings + "NG", kFailed},
         0,
         90},
        {"device selection refused",
         [](SimOptions& o) { o.boot.refuseDevice = true; },
         {kSettings + "NG", kFailed},
         0,
         60},
        {"new bit rate refused",
         [](SimOptions& o) { o.boot.refuseBitRate = true; },
         {kSettings + "NG", kFailed},
         0,
         60},
        {"no confirmation at the new speed", [](SimOptions& o) { o.boot.noConfirmation = true; },
         Ok({kSettings}) + QStringList{kId + "NG", kFailed}, 1, 60},
        // --debug: the ID codes the tool offers must not show in the log without the TX dump.
        {"ID-protected, unknown code",
         [](SimOptions& o) { o.boot.idCode = "0123456789ABCDEF"; },
         Ok({kSettings}) + QStringList{kId + "NG", kFailed},
         1,
         60,
         {QStringLiteral("--debug")}},
        {"erase refused at block 5", [](SimOptions& o) { o.boot.refuseBlock = 5; },
         Ok({kSettings, kId}) + QStringList{kErase + "NG", kFailed}, 2, 60},
        {"page 100 refused", [](SimOptions& o) { o.boot.refusePage = 100; },
         Ok({kSettings, kId, kErase}) + QStringList{kWrite + "NG", kFailed}, 3, 60},
        {"link dropped at page 200", [](SimOptions& o) { o.boot.dropLinkAtPage = 200; },
         Ok({kSettings, kId, kErase}) + QStringList{kWrite + "NG", kFailed}, 3, 60},
        {"device server reset at page 300", [](SimOptions& o) { o.boot.resetServerAtPage = 300; },
         Ok({kSettings, kId, kErase}) + QStringList{kWrite + "NG", kFailed}, 3, 60},
        {"silent flash corruption", [](SimOptions& o) { o.boot.corruptPage = 7; },
         Ok({kSettings, kId, kErase, kWrite}) + QStringList{kVerify + "NG", kFailed}, 4, 60},
        {"wrong CRC answer", [](SimOptions& o) { o.boot.wrongCrc = true; },
         Ok({kSettings, kId, kErase, kWrite}) + QStringList{kVerify + "NG", kFailed}, 4, 60},
        {"no restart echo", [](SimOptions& o) { o.boot.noRestartEcho = true; }, kAllStagesOk + kSucceededEnd,
         0, 60},
        {"ROM version unreadable after restart", [](SimOptions& o) { o.boot.noVersionAfterRestart = true; },
         kAllStagesOk + QStringList{kNoVersion, kFailed}, 0, 60},
        {"device selection answered after 900 ms",
         [](SimOptions& o) {
             o.boot.delayCommand = 0x10;
             o.boot.delayMs = 900;
         },
         kAllStagesOk + kSucceededEnd, 0, 60},
        {"device selection answered after 1100 ms",
         [](SimOptions& o) {
             o.boot.delayCommand = 0x10;
             o.boot.delayMs = 1100;
         },
         {kSettings + "NG", kFailed},
         0,
         60},
        {"flash CRC answered after 1100 ms",
         [](SimOptions& o) {
             o.boot.delayCommand = 0x9F;
             o.boot.delayMs = 1100;
         },
         Ok({kSettings, kId, kErase, kWrite}) + QStringList{kVerify + "NG", kFailed}, 4, 60},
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
MatrixRun RunUpdate(SimHarness& sim, const QStringList& extraArgs, int boundSeconds) {
    const QStringList args =
        QStringList{
            QStringLiteral("update"),       QStringLiteral("--host"),       QString::fromLatin1(kSimAddress),
            QStringLiteral("--port"),       QString::number(sim.Port()),    QStringLiteral("--udp-port"),
            QString::number(TestUdpPort()), QStringLiteral("--reset-wait"), QStringLiteral("100")} +
        extraArgs;
    const CliRun run = RunCli(args, boundSeconds * 1000, true);
    return {run.finished, run.exitCode, run.OutLines(), run.seconds};
}

QStringList Outcome(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        const bool stage = std::any_of(kStageNames.cbegin(), kStageNames.cend(), [&](const QString& s) {
            return line == s + QStringLiteral("OK") || line == s + QStringLiteral("NG");
        });
        if (stage || kOutcomeLines.contains(line))
            out << line;
    }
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
        SimOptions options = TestSimOptions();
        r.fault(options);
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const QByteArray old = sim.Flash().Data();

        const MatrixRun run = RunUpdate(sim, r.extraArgs, r.boundSeconds);
        QVERIFY2(run.finished, qPrintable(QStringLiteral("still running after %1 s").arg(r.boundSeconds)));
        const bool ok = r.expected.contains(kSucceeded);
        QCOMPARE(run.exitCode, ok ? 0 : 1);
        QVERIFY(run.lines.contains(ok ? QStringLiteral("結果: OK") : QStringLiteral("結果: NG")));
        QStringList expected = r.expected;
        if (r.errStage >= 0 && !ok)
            expected += Guidance(r.errStage);
        QCOMPARE(Outcome(run.lines), expected);
        if (r.errStage >= 0)
            QCOMPARE(ErrStageOf(run.lines), r.errStage);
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
        if (!r.expected.contains(kErase + QStringLiteral("OK")) && r.errStage < 2) {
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
        QStringList args;
        if (bootMode) {
            sim.Rw().Application().SetBitRate(9600);
            args << QStringLiteral("--rewrite");
        }
        const MatrixRun again = RunUpdate(sim, args, 90);
        QVERIFY(again.finished);
        QCOMPARE(Outcome(again.lines), kAllStagesOk + kSucceededEnd);
        QCOMPARE(again.exitCode, 0);
        QVERIFY(Updated(sim.Flash().Data()) == Updated(image));
        QVERIFY(sim.Flash().ProgramComplete());
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
