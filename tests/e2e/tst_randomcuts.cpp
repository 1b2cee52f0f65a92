// Updates cut at moments drawn from a seed, of every kind a user meets: the program killed, the
// R/W and its device server losing power, the link dropped, Ctrl+C once and twice. Then the same
// command runs again. Whatever the cut, no run may say OK unless the flash is the image, and the
// second run must end OK with the flash equal to the image.
//
// The seed is printed; VQ7_CUT_SEED=<seed> replays it, VQ7_CUT_ROWS=<n> draws n cuts instead of one
// of each kind (bench/cutsoak.sh). Each cut prints one "CUT" line with its outcome.

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>

#include "CliRunner.h"
#include "SimHarness.h"
#include "TcpTestClient.h"
#include "image/EmbeddedImage.h"
#include "workflow/FirmUpdate.h"

namespace {

// The longest any run may take: a guard against a hang, not a measure.
constexpr int kRunLimitMs = 60000;
const QString kOkLine = QStringLiteral("結果: OK");

enum class Cut { KillAfter, KillAtLine, PowerCut, LinkDrop, Interrupt, InterruptTwice };
constexpr int kCutKinds = 6;

// Bytes the R/W receives in one whole update of the built-in image: the range a byte is drawn from
// (a draw past the end cuts nothing).
constexpr double kUpdateBytes = 137000;
// Earlier than this the program is still starting.
constexpr double kFirstMs = 20;

// The application's speeds, and how long a whole update takes with bytes crossing at once when
// the R/W answers there: the search tries 19,200, 38,400, 9,600 and 115,200 in turn.
struct AppSpeed {
    int bitRate;
    double updateMs;
};
constexpr AppSpeed kAppSpeeds[] = {{19200, 1500}, {38400, 3600}, {9600, 5800}, {115200, 8000}};
// The boot program takes its work times, so a kill can land while it programs or erases.
constexpr double kPageProgramMs = 1.0;
constexpr double kBlockEraseMs = 2.0;

// Lines after which a kill can come: the end of each stage the command line reports.
const QStringList& StageEnds() {
    static const QStringList ends = [] {
        QStringList l = {QStringLiteral("Module : ")};
        for (const char* stage : {"書込設定", "ID照合", "イレース", "ライト", "ベリファイ"})
            l << StageResultLine(QString::fromUtf8(stage), true);
        return l;
    }();
    return ends;
}

// One cut, drawn from the seed.
struct CutPlan {
    Cut kind = Cut::KillAfter;
    qint64 at = 0;      // byte, millisecond or index into StageEnds()
    qint64 second = 0;  // InterruptTwice: milliseconds after the first
    int appBitRate = 19200;

    QString Describe() const {
        switch (kind) {
            case Cut::KillAfter:
                return QStringLiteral("SIGKILL after %1 ms").arg(at);
            case Cut::KillAtLine:
                return QStringLiteral("SIGKILL after \"%1\"").arg(StageEnds().at(int(at)).trimmed());
            case Cut::PowerCut:
                return QStringLiteral("power cut after byte %1").arg(at);
            case Cut::LinkDrop:
                return QStringLiteral("link dropped after byte %1").arg(at);
            case Cut::Interrupt:
                return QStringLiteral("SIGINT after %1 ms").arg(at);
            case Cut::InterruptTwice:
                return QStringLiteral("SIGINT after %1 ms, again %2 ms later").arg(at).arg(second);
        }
        return {};
    }
};
}  // namespace
Q_DECLARE_METATYPE(CutPlan)

namespace {

quint32 Seed() {
    static const quint32 seed = [] {
        bool ok = false;
        const quint32 s = qEnvironmentVariable("VQ7_CUT_SEED").toUInt(&ok);
        return ok ? s : QRandomGenerator::system()->generate();
    }();
    return seed;
}

int RowCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VQ7_CUT_ROWS", &ok);
    return ok && n > 0 ? n : kCutKinds;
}

// Half of the draws uniform from `min` to `max`, half log-uniform: the long write gets its share,
// and so do the short stages before it.
qint64 Moment(QRandomGenerator& random, double min, double max) {
    const double u = random.generateDouble();
    if (random.bounded(2) == 0)
        return qint64(min + u * (max - min));
    return qint64(min * std::exp(u * std::log(max / min)));
}

CutPlan Draw(QRandomGenerator& random, int row) {
    CutPlan plan;
    plan.kind = Cut(row % kCutKinds);  // every kind in turn, whatever the seed
    const AppSpeed& app = kAppSpeeds[random.bounded(int(std::size(kAppSpeeds)))];
    plan.appBitRate = app.bitRate;
    switch (plan.kind) {
        case Cut::PowerCut:
        case Cut::LinkDrop:
            plan.at = Moment(random, 1, kUpdateBytes);
            break;
        case Cut::KillAtLine:
            plan.at = random.bounded(int(StageEnds().size()));
            break;
        case Cut::InterruptTwice:
            plan.second = Moment(random, kFirstMs, app.updateMs);
            [[fallthrough]];
        default:
            plan.at = Moment(random, kFirstMs, app.updateMs);
    }
    return plan;
}

bool FlashIsImage(SimHarness& sim) {
    return sim.Flash().ProgramComplete() && Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage());
}

QString Outcome(const CliRun& run) {
    if (!run.finished)
        return QStringLiteral("killed");
    return run.out.contains(kOkLine) ? QStringLiteral("OK") : QStringLiteral("NG(%1)").arg(run.exitCode);
}

// Both a zero exit and the result line count as saying OK.
bool SaysOk(const CliRun& run) {
    return run.finished && (run.exitCode == 0 || run.out.contains(kOkLine));
}

QList<CliSignal> SignalsFor(const CutPlan& plan, const QElapsedTimer& clock) {
    const auto after = [&clock](qint64 ms) {
        return [&clock, ms](const QString&) { return clock.elapsed() >= ms; };
    };
    switch (plan.kind) {
        case Cut::KillAfter:
            return {{SIGKILL, after(plan.at)}};
        case Cut::KillAtLine: {
            const QString line = StageEnds().at(int(plan.at));
            return {{SIGKILL, [line](const QString& out) { return out.contains(line); }}};
        }
        case Cut::Interrupt:
            return {{SIGINT, after(plan.at)}};
        case Cut::InterruptTwice:
            return {{SIGINT, after(plan.at)}, {SIGINT, after(plan.at + plan.second)}};
        case Cut::PowerCut:
        case Cut::LinkDrop:
            break;
    }
    return {};
}

// Whole, on standard error: a test message would be cut short.
void PrintTranscripts(const QString& tag, const CliRun& first, const CliRun& again) {
    const QString text = QStringLiteral("=== %1\n--- the cut run: %2--- the same command again: %3")
                             .arg(tag, first.Describe(), again.Describe());
    fputs(text.toUtf8().constData(), stderr);
}

}  // namespace

class TestRandomCuts : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(CliPath()), qPrintable(CliPath()));
        qInfo("cut seed %u (VQ7_CUT_SEED=%u replays it), %d cuts", Seed(), Seed(), RowCount());
    }

    // The simulator's cuts land after exactly the byte they name, once: a dropped link leaves the
    // device as it was, a power cut brings it up afresh, the device server at its configured speed.
    void cutAtByte_data() {
        QTest::addColumn<bool>("power");
        QTest::newRow("link") << false;
        QTest::newRow("power") << true;
    }
    void cutAtByte() {
        QFETCH(bool, power);
        constexpr int kAt = 5;
        SimOptions options = TestSimOptions();
        (power ? options.server.powerCutAtByte : options.server.dropLinkAtByte) = kAt;
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        sim.Server().SetSerialBitRate(115200);
        // The boot program with a complete flash: only a power cycle brings up the application.
        sim.Rw().EnterBoot();

        TcpTestClient client(sim.Port());
        QVERIFY(client.WaitConnected());
        client.socket.write(QByteArray(kAt + 3, '\x11'));
        QVERIFY(client.WaitClosed());
        QCOMPARE(sim.Line().GetCounters().bytesToDevice, kAt);
        QCOMPARE(sim.Rw().CurrentMode(), power ? SimRw::Mode::Application : SimRw::Mode::Boot);
        QCOMPARE(sim.Server().SerialBitRate(), 115200);

        // Once only: the next connection carries every byte.
        TcpTestClient again(sim.Port());
        QVERIFY(again.WaitConnected());
        again.socket.write(QByteArray(kAt, '\x11'));
        QVERIFY(QTest::qWaitFor([&] { return sim.Line().GetCounters().bytesToDevice == 2 * kAt; }));
        QCOMPARE(again.socket.state(), QAbstractSocket::ConnectedState);
    }

    void cutThenAgain_data() {
        QTest::addColumn<CutPlan>("plan");
        QRandomGenerator random(Seed());
        for (int row = 0; row < RowCount(); ++row) {
            const CutPlan plan = Draw(random, row);
            QTest::addRow("%d: %s, application at %d", row, qPrintable(plan.Describe()), plan.appBitRate)
                << plan;
        }
    }

    // The invariant, whatever the cut: no OK without the image in the flash, and the same command
    // again ends OK with it there.
    void cutThenAgain() {
        QFETCH(CutPlan, plan);
        SimOptions options = TestSimOptions();
        options.app.bitRate = plan.appBitRate;
        options.boot.realTime = true;  // device times only: the bytes still cross at once
        options.boot.pageProgramMs = kPageProgramMs;
        options.boot.blockEraseMs = kBlockEraseMs;
        if (plan.kind == Cut::PowerCut)
            options.server.powerCutAtByte = int(plan.at);
        if (plan.kind == Cut::LinkDrop)
            options.server.dropLinkAtByte = int(plan.at);
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const CliDataHome data;  // this cut's own journal
        const QStringList args = QStringList{QStringLiteral("update"), QStringLiteral("--host"),
                                             QString::fromLatin1(kSimAddress)} +
                                 CliLinkArgs(sim.Port());

        QElapsedTimer clock;
        CliRunSetup setup;
        setup.timeoutMs = kRunLimitMs;
        setup.signalsToSend = SignalsFor(plan, clock);
        clock.start();
        const CliRun first = RunCli(args, setup);
        const bool firstImage = FlashIsImage(sim);
        const CliRun again = RunCli(args, kRunLimitMs);
        const bool againImage = FlashIsImage(sim);

        const QString tag =
            QStringLiteral("seed %1, %2").arg(Seed()).arg(QString::fromUtf8(QTest::currentDataTag()));
        qInfo("CUT %s | first %s, flash %s | again %s, flash %s | %.1f s + %.1f s", qUtf8Printable(tag),
              qUtf8Printable(Outcome(first)), firstImage ? "image" : "not image",
              qUtf8Printable(Outcome(again)), againImage ? "image" : "not image", first.seconds,
              again.seconds);
        const bool falseOk = (SaysOk(first) && !firstImage) || (SaysOk(again) && !againImage);
        const bool recovered = SaysOk(again) && again.exitCode == 0 && again.out.contains(kOkLine);
        if (falseOk || !recovered)
            PrintTranscripts(tag, first, again);
        QVERIFY2(!falseOk,
                 qUtf8Printable(tag + QStringLiteral(": a run says OK, the flash is not the image")));
        QVERIFY2(recovered, qUtf8Printable(tag + QStringLiteral(": not recovered")));
        QVERIFY(againImage);
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
    }
};

QTEST_GUILESS_MAIN(TestRandomCuts)
#include "tst_randomcuts.moc"
